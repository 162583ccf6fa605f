/*
 * Turns a small marked-up text into a drawable, clickable control. PrepareHtmlText replaces the
 * six style tags with single marker characters and wraps each openable link word in link markers,
 * collecting the words in order. LayoutHtmlText walks that prepared string into styled runs, link
 * rectangles and a total size. THTMLTextDisplayer keeps the text, the prepared form and the layout
 * together. It lays them out again on a new text, a new measurer or a font change, paints the
 * runs, and maps mouse positions back to the collected words by link index.
 */
#include "HtmlTextUnit.h"

#include "ExecuteUnit.h"
#include "MyStrUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace {

// Decides only whether a word looks like a link. HtmlLinkTarget still decides whether it may be
// opened.
bool isLinkWord(const QString &w)
{
    if (w.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return true;
    if (w.indexOf(QLatin1String("://")) > 0)
        return true;
    // An "@" after the first character with a "." later on, not right
    // after the "@".
    const qsizetype at = w.indexOf(QLatin1Char('@'), 1);
    return at > 0 && w.indexOf(QLatin1Char('.'), at + 2) > 0;
}

bool endsWord(QChar c)
{
    // Space and codes 1 to 13, which include tab, LF and CR, split words; every other character
    // belongs to a word.
    return c == QLatin1Char(' ') || (c.unicode() >= 1 && c.unicode() <= 13);
}

} // namespace

QString HtmlLinkTarget(const QString &word)
{
    QString target;
    if (word.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) {
        target = QStringLiteral("http://") + word;
    } else if (const qsizetype s = word.indexOf(QLatin1String("://")); s > 0) {
        const QString scheme = word.left(s).toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp"))
            return {};
        target = word;
    } else if (word.contains(QLatin1Char('@')) && word.contains(QLatin1Char('.'))) {
        // Only a bare address: a mail link from outside text must not carry
        // headers, a body or attachments.
        if (!IsEMail(word))
            return {};
        target = QStringLiteral("mailto:") + word;
    } else {
        return {};
    }
    const QUrl url(target, QUrl::TolerantMode);
    if (!url.isValid() || (url.host().isEmpty() && url.scheme() != QLatin1String("mailto")))
        return {};
    return QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded));
}

QString PrepareHtmlText(const QString &text, QStringList &links)
{
    links.clear();
    QString t = TrimRightCtl(text);
    // Control characters other than CR and LF become spaces, so only the markers added below carry
    // meaning in the prepared text.
    for (QChar &c : t)
        if (c.unicode() < 32 && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            c = QLatin1Char(' ');
    static const char *const tags[] = {"<b>", "</b>", "<i>", "</i>", "<u>", "</u>"};
    // Tag i becomes marker htBoldOn + i, so the marker constants must be consecutive in the order
    // of tags; the switch in LayoutHtmlText relies on the same order.
    for (int i = 0; i < 6; ++i)
        t.replace(QLatin1String(tags[i]), QString(QChar(char16_t(htBoldOn + i))));

    QString out;
    out.reserve(t.size() + 16);
    qsizetype i = 0;
    while (i < t.size()) {
        if (endsWord(t[i])) {
            out += t[i++];
            continue;
        }
        qsizetype j = i;
        while (j < t.size() && !endsWord(t[j]))
            ++j;
        const QString word = t.mid(i, j - i);
        // Words that could not be opened safely are left as plain text
        // rather than shown as links that do nothing.
        if (isLinkWord(word) && !HtmlLinkTarget(word).isEmpty()) {
            out += QChar(char16_t(htLinkOn)) + word + QChar(char16_t(htLinkOff));
            links << word;
        } else {
            out += word;
        }
        i = j;
    }
    return out;
}

// Builds runs of constant style. Each marker closes the current run, changes the state and opens a
// new run, so no run mixes styles. A run holds no line break, and a link gets one rectangle per
// line it covers. The size is the widest line by the count of lines times the line height.
THtmlLayout LayoutHtmlText(const QString &prepared, const QFont &font, ITextMeasurer &measurer, int wrapWidth)
{
    THtmlLayout L;
    const int lh = measurer.TextHeight(font);
    L.lineHeight = lh;
    bool bold = false, italic = false, underline = false;
    int link = -1, linkCount = 0;
    int x = 0, y = 0, maxX = 0;
    THtmlRun run;
    QRect linkRect;

    // The text's own style marks add to the widget font's style and never remove it; link text is
    // always underlined.
    auto styled = [&] {
        QFont f = font;
        f.setBold(bold || font.bold());
        f.setItalic(italic || font.italic());
        f.setUnderline(underline || link >= 0 || font.underline());
        return f;
    };
    auto flushRun = [&] {
        // Empty runs, such as the one between two adjacent markers, are dropped.
        if (!run.text.isEmpty())
            L.runs.push_back(run);
        run = THtmlRun();
        run.pos = {x, y};
        run.bold = bold;
        run.italic = italic;
        run.underline = underline || link >= 0;
        run.link = link;
    };
    auto flushLink = [&] {
        if (link >= 0 && !linkRect.isNull())
            L.linkRects.emplace_back(linkRect, link);
        linkRect = QRect();
    };
    // Closing the link rectangle here keeps a wrapped link from getting one rectangle that spans
    // both lines.
    auto newLine = [&] {
        flushRun();
        flushLink();
        x = 0;
        y += lh;
        run.pos = {x, y};
    };

    flushRun();
    for (qsizetype i = 0; i < prepared.size(); ++i) {
        const QChar c = prepared[i];
        const char16_t u = c.unicode();
        if (u >= htBoldOn && u <= htLinkOff) {
            flushRun();
            flushLink();
            switch (u) {
            case htBoldOn: bold = true; break;
            case htBoldOff: bold = false; break;
            case htItalicOn: italic = true; break;
            case htItalicOff: italic = false; break;
            case htUnderlineOn: underline = true; break;
            case htUnderlineOff: underline = false; break;
            case htLinkOn: link = linkCount++; break;
            case htLinkOff: link = -1; break;
            }
            flushRun();
            continue;
        }
        if (u == '\r') {
            newLine();
            if (i + 1 < prepared.size() && prepared[i + 1] == QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (u == '\n') {
            // A lone line feed (text from this system's own editors) breaks
            // the line as well; the one of a CR LF pair was skipped above.
            newLine();
            continue;
        }
        const int w = measurer.TextWidth(styled(), QString(c));
        if (run.text.isEmpty())
            run.pos = {x, y};
        run.text += c;
        run.width += w;
        if (link >= 0)
            linkRect |= QRect(x, y, w, lh);
        x += w;
        maxX = qMax(maxX, x);
        if (IsWordDelimiter(c)) {
            // Wrap before the next word when it would pass the width.
            qsizetype j = i + 1;
            QString next;
            while (j < prepared.size() && !IsWordDelimiter(prepared[j])) {
                // Only characters above the marker range are measured for the next word, so
                // markers inside it add no width.
                if (prepared[j].unicode() > htLinkOff)
                    next += prepared[j];
                ++j;
            }
            // The x > 0 test keeps a line that starts with a delimiter from breaking again at
            // once.
            if (x > 0 && x + measurer.TextWidth(styled(), next) > wrapWidth)
                newLine();
        } else if (x > wrapWidth) {
            // A word wider than the whole wrap width is broken inside the word once it passes that
            // width.
            newLine();
        }
    }
    flushRun();
    flushLink();
    L.size = {maxX, y + lh};
    return L;
}

// ---- the control ----

THTMLTextDisplayer::THTMLTextDisplayer(QWidget *parent) : QWidget(parent)
{
    // Without tracking, mouseMoveEvent would come only while a button is held, and the hand cursor
    // would not follow links.
    setMouseTracking(true);
    // The text is from a map or a device: never expanded.
    OpenLink = [](const QString &target) { OpenURL(target, true); };
    relayout();
}

void THTMLTextDisplayer::SetText(const QString &text)
{
    text_ = text;
    prepared_ = PrepareHtmlText(text, links_);
    relayout();
}

void THTMLTextDisplayer::SetMeasurer(ITextMeasurer *measurer)
{
    measurer_ = measurer;
    relayout();
}

void THTMLTextDisplayer::SetFontColor(const QColor &color)
{
    fontColor_ = color;
    update();
}

void THTMLTextDisplayer::relayout()
{
    layout_ = LayoutHtmlText(prepared_, font(), measurer_ ? *measurer_ : DefaultTextMeasurer());
    // The control takes exactly the size of its laid-out text.
    setFixedSize(layout_.size);
    update();
}

void THTMLTextDisplayer::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        relayout();
}

int THTMLTextDisplayer::LinkAt(const QPoint &pos) const
{
    for (const auto &[rect, index] : layout_.linkRects)
        if (rect.contains(pos))
            return index;
    return -1;
}

void THTMLTextDisplayer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QColor normal = fontColor_.isValid() ? fontColor_ : palette().color(QPalette::WindowText);
    for (const THtmlRun &r : layout_.runs) {
        QFont f = font();
        f.setBold(r.bold || font().bold());
        f.setItalic(r.italic || font().italic());
        f.setUnderline(r.underline || font().underline());
        p.setFont(f);
        p.setPen(r.link >= 0 ? QColor(Qt::blue) : normal);
        // Runs are positioned by their top edge, so each one is drawn on a baseline the font's
        // ascent lower.
        p.drawText(r.pos.x(), r.pos.y() + QFontMetrics(f).ascent(), r.text);
    }
}

void THTMLTextDisplayer::mouseMoveEvent(QMouseEvent *event)
{
    if (LinksActive && LinkAt(event->position().toPoint()) >= 0)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void THTMLTextDisplayer::mousePressEvent(QMouseEvent *event)
{
    const int link = LinksActive ? LinkAt(event->position().toPoint()) : -1;
    // The index is checked against links_ so that a layout and a word list that disagree never
    // index out of range.
    if (link < 0 || link >= links_.size()) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QString word = links_[link];
    if (event->button() == Qt::LeftButton) {
        const QString target = HtmlLinkTarget(word);
        if (!target.isEmpty() && OpenLink)
            OpenLink(target);
    } else if (event->button() == Qt::RightButton) {
        QMenu menu(this);
        QAction *copy = menu.addAction(QStringLiteral("&Copy"));
        if (menu.exec(event->globalPosition().toPoint()) == copy)
            QApplication::clipboard()->setText(word);
    }
    event->accept();
}
