#pragma once
// A small control that draws tag text: plain text with line breaks and the
// tags <b> </b> <i> </i> <u> </u>, with web and mail addresses shown as
// links. Nothing else is interpreted, so outside text can neither add markup
// nor load anything.
#include "TextMeasurer.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

// Codes the prepared text uses in place of the tags and around links.
enum : char16_t {
    htBoldOn = 1, htBoldOff = 2, htItalicOn = 3, htItalicOff = 4,
    htUnderlineOn = 5, htUnderlineOff = 6, htLinkOn = 7, htLinkOff = 8,
};

// Lines wrap where they would pass this many pixels.
constexpr int HtmlWrapWidth = 350;

// The address a link word opens: "www." words as http, words with a scheme
// only when it is http, https or ftp, words with "@" and "." as mailto.
// Empty for anything else. The result is percent-encoded, so it never reads
// as an option; a "%" may remain (as in "%AB"), so it goes to the opener
// through OpenURL, which expands nothing.
QString HtmlLinkTarget(const QString &word);

// Tag text made ready for layout: trailing control characters removed,
// other control characters blanked, the tags replaced by their codes, and
// each link word wrapped in htLinkOn/htLinkOff and listed in links.
QString PrepareHtmlText(const QString &text, QStringList &links);

struct THtmlRun {
    QString text;
    QPoint pos; // top left
    int width = 0;
    bool bold = false, italic = false, underline = false;
    int link = -1; // index in the link list, -1 outside links
};

struct THtmlLayout {
    std::vector<THtmlRun> runs;
    std::vector<std::pair<QRect, int>> linkRects; // rectangle and link index
    QSize size;
    int lineHeight = 0;
};

// Places the prepared text's characters from x = 0, wrapping at wrapWidth.
THtmlLayout LayoutHtmlText(const QString &prepared, const QFont &font, ITextMeasurer &measurer,
                           int wrapWidth = HtmlWrapWidth);

class THTMLTextDisplayer : public QWidget {
    Q_OBJECT
public:
    explicit THTMLTextDisplayer(QWidget *parent = nullptr);

    QString Text() const { return text_; }
    // Re-parses, lays out, resizes the control to its content and repaints.
    void SetText(const QString &text);
    const QStringList &Links() const { return links_; }
    const THtmlLayout &Layout() const { return layout_; }

    // The measurer used for layout (the real one unless set).
    void SetMeasurer(ITextMeasurer *measurer);
    void SetFontColor(const QColor &color);
    // Links react to the mouse only when active (not inside hint windows).
    bool LinksActive = true;
    // Opens a link target; OpenURL unless replaced (tests).
    std::function<void(const QString &target)> OpenLink;

    // The link under a point of the control, or -1.
    int LinkAt(const QPoint &pos) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();

    QString text_;
    QString prepared_;
    QStringList links_;
    THtmlLayout layout_;
    ITextMeasurer *measurer_ = nullptr;
    QColor fontColor_;
};
