#pragma once
// The structured hint of a map object (picture, address, status, formatted
// text) coded as one string, so it can travel through the ordinary tool-tip
// mechanism and be told apart from a plain hint by its leading "~".
#include <QString>

class THintData {
public:
    THintData() = default;

    QString ImageFileName;
    // The name of a registered image list; empty for none. Hint strings
    // carry names, never addresses.
    QString Images;
    int ImageIndex = -1;
    QString Address;
    QString IPAddress;
    QString Status;
    bool Error = false;
    QString Text; // tag text: <b> <i> <u> and line breaks

    // Every field back to its default.
    void Clear();
    // Lines of "~Key:value" + CR LF for every field that is set, each value
    // as FromHint reads it back ("|" a blank, nothing trimmable at its end),
    // so that reading and writing again changes nothing.
    QString ToHint() const;
    // Clears, then fills the fields from a hint string.
    void FromHint(const QString &hint);
};

// True when the text is a coded THintData rather than a plain hint.
bool IsStructuredHint(const QString &text);

// Tag text as plain text: the tags a hint draws (<b> </b> <i> </i> <u>
// </u>) removed, anything else left as it stands, since nothing else is
// markup there.
QString PlainTagText(const QString &text);
