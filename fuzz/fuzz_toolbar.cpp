// "ToolBar.ini", the tool bar's layout: read from the input against the
// built-in layout, written, and read again; the second text must equal the
// first.
#include "FuzzCommon.h"

#include "TextCodecUnit.h"
#include "ToolBarLayout.h"

namespace {

QString ToolBarText(const QByteArray &bytes)
{
    static const TToolBarLayout builtIn = ToolBarLayout::BuiltIn();
    TToolBarLayout layout;
    if (!ToolBarLayout::FromText(TextCodecUnit::DecodeText(bytes), builtIn, layout))
        return {};
    return ToolBarLayout::ToText(layout);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ExpectRoundTrip("ToolBar.ini", ToolBarText, fuzz::Bytes(data, size));
    return 0;
}
