#include "CupsPrintersUnit.h"

#include <cups/cups.h>

#include <memory>

namespace {

// Connecting and each answer: a server named in the client settings may be
// on another computer that is gone.
constexpr int kConnectMs = 5000;
constexpr double kAnswerSeconds = 5.0;

struct THttpClose {
    void operator()(http_t *http) const { httpClose(http); }
};
struct TIppDelete {
    void operator()(ipp_t *ipp) const { ippDelete(ipp); }
};

QString text(ipp_attribute_t *attribute)
{
    const char *value = attribute ? ippGetString(attribute, 0, nullptr) : nullptr;
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

} // namespace

namespace CupsPrintersUnit {

void ListPrinters(QStringList &local, QStringList &network)
{
    local.clear();
    network.clear();
    std::unique_ptr<http_t, THttpClose> http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                                          cupsEncryption(), 1, kConnectMs, nullptr));
    if (!http)
        return;
    // Without a callback a wait longer than this ends the request.
    httpSetTimeout(http.get(), kAnswerSeconds, nullptr, nullptr);

    ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char *const wanted[] = {"printer-name", "printer-type", "printer-make-and-model"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)),
                  nullptr, wanted);
    // cupsDoRequest frees the request.
    std::unique_ptr<ipp_t, TIppDelete> response(cupsDoRequest(http.get(), request, "/"));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
        return;

    // The answer holds one group of attributes per printer.
    QString name;
    QString model;
    int type = 0;
    const auto flush = [&] {
        if (!name.isEmpty()) {
            const QString line = QLatin1Char('"') + name + QStringLiteral("\" : ") + model;
            ((type & CUPS_PRINTER_REMOTE) ? network : local).append(line);
        }
        name.clear();
        model.clear();
        type = 0;
    };
    for (ipp_attribute_t *a = ippFirstAttribute(response.get()); a; a = ippNextAttribute(response.get())) {
        const char *attributeName = ippGetName(a);
        if (!attributeName) {
            flush();
            continue;
        }
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER)
            continue;
        const QLatin1String key(attributeName);
        if (key == QLatin1String("printer-name"))
            name = text(a);
        else if (key == QLatin1String("printer-make-and-model"))
            model = text(a);
        else if (key == QLatin1String("printer-type") && ippGetValueTag(a) == IPP_TAG_ENUM)
            type = ippGetInteger(a, 0);
    }
    flush();
}

} // namespace CupsPrintersUnit
