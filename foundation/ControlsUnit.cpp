/*
 * Gathers shared helpers and small widgets: colour and font conversions between stored specs and
 * Qt types, a cached text measurer, and line-edit, label, font-button and panel widgets.
 * TMyComboEdit places up to two tool buttons inside the edit's right edge and turns their clicks
 * and modified Down keys into signals. TFileEdit uses its first button to browse for a file and
 * keeps names relative to the program folder. TFontInf caches per-character advances for the last
 * font it was given, and DefaultTextMeasurer hands out one shared instance.
 */
#include "ControlsUnit.h"

#include "SysUnit.h"
#include "TextMeasurer.h"
#include "UiHost.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QToolButton>

// The glyphs live in a resource of this static library; it must be
// registered explicitly since nothing else references its object file.
static void initGlyphs()
{
    // Registers the resource once per process, when the first widget that needs a glyph is built;
    // later calls find the static already set.
    static const bool done = [] {
        Q_INIT_RESOURCE(Controls);
        return true;
    }();
    (void)done;
}

// ---- colours and fonts ----

QColor ColorToQColor(TColor color)
{
    // Both special values paint as nothing: clNone and clDefault map to a fully transparent
    // colour.
    if (color == clNone || color == clDefault)
        return Qt::transparent;
    const quint32 bits = static_cast<quint32>(color);
    // A high byte of all ones marks a system colour, and its low byte picks a role of the current
    // application palette: clBtnFace ($FF00000F, index 15) gives the Button role.
    if ((bits & 0xFF000000u) == 0xFF000000u) {
        const QPalette pal = QApplication::palette();
        switch (bits & 0xFFu) {
        case 5: return pal.color(QPalette::Base);                  // clWindow
        case 8: return pal.color(QPalette::Text);                  // clWindowText
        case 13: return pal.color(QPalette::Highlight);            // clHighlight
        case 14: return pal.color(QPalette::HighlightedText);      // clHighlightText
        case 15: return pal.color(QPalette::Button);               // clBtnFace
        case 16: return pal.color(QPalette::Dark);                 // clBtnShadow
        case 17: return pal.color(QPalette::Disabled, QPalette::Text); // clGrayText
        case 18: return pal.color(QPalette::ButtonText);           // clBtnText
        case 20: return pal.color(QPalette::Light);                // clBtnHighlight
        case 21: return pal.color(QPalette::Shadow);               // cl3DDkShadow
        case 22: return pal.color(QPalette::Midlight);             // cl3DLight
        case 23: return pal.color(QPalette::ToolTipText);          // clInfoText
        case 24: return pal.color(QPalette::ToolTipBase);          // clInfoBk
        case 4: case 30: return pal.color(QPalette::Window);       // clMenu, clMenuBar
        case 7: return pal.color(QPalette::WindowText);            // clMenuText
        // System indices without a case here, such as clScrollBar (0) or clHotLight (26), fall
        // back to the window colour.
        default: return pal.color(QPalette::Window);
        }
    }
    // Stored order is blue-green-red, so 0x00FF8000 gives red 0, green 0x80 and blue 0xFF.
    return QColor(bits & 0xFF, (bits >> 8) & 0xFF, (bits >> 16) & 0xFF);
}

TColor QColorToColor(const QColor &color)
{
    // Converts to RGB first so colours held in other specs yield RGB components; alpha is dropped
    // and the high byte stays zero, so the result is never a system colour.
    const QColor c = color.toRgb();
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

QFont FontSpecToQFont(const FontSpec &font)
{
    QFont f(font.name);
    // A size of zero or less keeps the font's default point size.
    if (font.size > 0)
        f.setPointSize(font.size);
    f.setBold(font.styles & fsBold);
    f.setItalic(font.styles & fsItalic);
    f.setUnderline(font.styles & fsUnderline);
    f.setStrikeOut(font.styles & fsStrikeOut);
    // Only a fixed pitch is applied; any other pitch value leaves the font's own setting.
    if (font.pitch == fpFixed)
        f.setFixedPitch(true);
    return f;
}

void QFontToFontSpec(const QFont &qfont, FontSpec &font)
{
    font.name = qfont.family();
    // A font sized in pixels reports pointSize -1, so the spec's size is then kept as it was;
    // pitch and colour are left untouched as well.
    if (qfont.pointSize() > 0)
        font.size = qfont.pointSize();
    font.styles = (qfont.bold() ? fsBold : 0) | (qfont.italic() ? fsItalic : 0)
                | (qfont.underline() ? fsUnderline : 0) | (qfont.strikeOut() ? fsStrikeOut : 0);
}

// ---- text measurer ----

void TFontInf::use(const QFont &font)
{
    // Filling the table costs 255 measurements, so successive calls with an equal font reuse it; a
    // different font replaces the cache, so alternating between two fonts refills it each time.
    if (valid_ && font == font_)
        return;
    font_ = font;
    // Fractional advances, so that a summed line is as wide as the same line
    // drawn in one piece.
    const QFontMetricsF fm(font_);
    for (int c = 1; c < 256; ++c)
        widths_[c] = fm.horizontalAdvance(QChar(c));
    // The height of a sample with an ascender and a descender, the same for every text in the
    // font.
    height_ = QFontMetrics(font_).boundingRect(QStringLiteral("Wg")).height();
    valid_ = true;
}

int TFontInf::TextWidth(const QFont &font, const QString &text)
{
    use(font);
    // Texts with characters beyond the cache are measured whole; summed
    // widths leave kerning out, which layouts tolerate (they wrap by words).
    qreal width = 0;
    for (const QChar ch : text) {
        // A NUL or any unit above 255 sends the whole text to QFontMetrics, since the table covers
        // 1 to 255 and index 0 is never filled.
        if (ch.unicode() == 0 || ch.unicode() > 255)
            return QFontMetrics(font_).horizontalAdvance(text);
        width += widths_[ch.unicode()];
    }
    // Rounds once after summing, so ten characters of 6.4 px make 64 px rather than ten rounded
    // 6s.
    return qRound(width);
}

int TFontInf::TextHeight(const QFont &font)
{
    use(font);
    return height_;
}

ITextMeasurer &DefaultTextMeasurer()
{
    // One measurer for the process, so its font cache is shared by every caller and runs of
    // measurements in one font reuse it.
    static TFontInf measurer;
    return measurer;
}

// ---- TMyComboEdit ----

TMyComboEdit::TMyComboEdit(QWidget *parent) : QLineEdit(parent)
{
    initGlyphs();
    // Both buttons are made up front and hidden until setKind shows one with an icon; index 0 is
    // wired to PressButton and index 1 to PressSecondButton.
    for (int i = 0; i < 2; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(i == 0 ? QStringLiteral("Button") : QStringLiteral("SecondButton"));
        b->setCursor(Qt::ArrowCursor);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        b->hide();
        connect(b, &QToolButton::clicked, this, i == 0 ? &TMyComboEdit::PressButton : &TMyComboEdit::PressSecondButton);
        buttons_[i] = b;
    }
}

void TMyComboEdit::setKind(int index, quint8 kind)
{
    static const char *const names[] = {nullptr, "DIALOG", "OPEN", "FTP", "PLAY"};
    // Kinds past bkPlay fall back to bkNone, which keeps names[kind] within its five entries.
    if (kind > bkPlay)
        kind = bkNone;
    kinds_[index] = kind;
    QToolButton *b = buttons_[index];
    if (kind == bkNone) {
        b->hide();
    } else {
        b->setIcon(QIcon(QStringLiteral(":/glyphs/") + QLatin1String(names[kind])));
        // A newly shown button takes the edit's enabled state at once; later changes arrive
        // through changeEvent.
        b->setEnabled(isEnabled());
        b->show();
    }
    layoutButtons();
}

int TMyComboEdit::ButtonPanelWidth() const
{
    // Each shown button takes ButtonWidth plus 3 pixels: were ButtonWidth 16, two shown buttons
    // would make a panel of 38.
    return ((kinds_[0] ? 1 : 0) + (kinds_[1] ? 1 : 0)) * (ButtonWidth + 3);
}

void TMyComboEdit::layoutButtons()
{
    // The first button sits rightmost, the second to its left.
    const QRect r = contentsRect();
    int right = r.right() + 1;
    for (int i = 0; i < 2; ++i) {
        if (!kinds_[i])
            continue;
        // Steps left one slot per shown button, so when the first is hidden the second takes the
        // rightmost slot.
        right -= ButtonWidth + 3;
        buttons_[i]->setGeometry(right + 1, r.top(), ButtonWidth + 1, r.height());
    }
    const int panel = ButtonPanelWidth();
    // The text stops 2 pixels short of the buttons; without buttons it keeps
    // the whole width.
    setTextMargins(0, 0, panel > 0 ? panel + 2 : 0, 0);
}

void TMyComboEdit::PressButton()
{
    // Ignores the press while disabled or when that slot holds no button, so a Down key on an edit
    // without buttons emits nothing.
    if (isEnabled() && kinds_[0])
        emit OnButtonClick();
}

void TMyComboEdit::PressSecondButton()
{
    if (isEnabled() && kinds_[1])
        emit OnSecondButtonClick();
}

void TMyComboEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Down) {
        // The keypad flag is masked out so Down on the numeric keypad behaves like the arrow key.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::AltModifier) {
            PressButton();
            event->accept();
            return;
        }
        // Any other combination, such as Ctrl or Shift+Alt, goes to the second button; plain Down
        // falls through to QLineEdit.
        if (mods != Qt::NoModifier) {
            PressSecondButton();
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TMyComboEdit::resizeEvent(QResizeEvent *event)
{
    // The base class handles the new size first, so contentsRect already reflects it when the
    // buttons are placed.
    QLineEdit::resizeEvent(event);
    layoutButtons();
}

void TMyComboEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // Enable changes are relayed to both buttons, hidden ones included; font or style changes can
    // alter contentsRect, so the buttons are laid out again.
    if (event->type() == QEvent::EnabledChange) {
        for (QToolButton *b : buttons_)
            b->setEnabled(isEnabled());
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        layoutButtons();
    }
}

// ---- TFileEdit ----

TFileEdit::TFileEdit(QWidget *parent) : TMyComboEdit(parent)
{
    // Shows the first button as an Open button and routes its click to BrowseFile.
    SetButtonKind(bkOpen);
    connect(this, &TMyComboEdit::OnButtonClick, this, &TFileEdit::BrowseFile);
}

QString TFileEdit::FileName() const
{
    // Reading and writing both pass through MakeRelativeToProgramDir, so callers get the relative
    // form even of a typed full path.
    return MakeRelativeToProgramDir(text());
}

void TFileEdit::SetFileName(const QString &name)
{
    setText(MakeRelativeToProgramDir(name));
}

void TFileEdit::BrowseFile()
{
    // The current text is expanded to a full path for the picker; an empty text passes an empty
    // name, leaving only the expanded InitialDir.
    QString name = text().isEmpty() ? QString() : ExpandProgramPath(text());
    if (!UiHost().PickOpenFile(QString(), ExpandProgramDir(InitialDir), Filter, name))
        return;
    name = MakeRelativeToProgramDir(name);
    // DefaultExt is appended only when the picked name has no suffix: "logs/today" with DefaultExt
    // "txt" becomes "logs/today.txt".
    if (!DefaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + DefaultExt;
    setText(name);
    emit OnFileSelected();
}

// ---- TShadowLabel ----

TShadowLabel::TShadowLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // With a translucent background and no auto fill, the parent shows through behind the text.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setTextFormat(Qt::PlainText);
}

QSize TShadowLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    // One extra pixel each way leaves room for the copy drawn one pixel down and right.
    return {fm.horizontalAdvance(text()) + 1, fm.height() + 1};
}

void TShadowLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(text());
    int x = 0;
    // Handles right and centred alignment, anything else drawing from the left edge; vertical
    // alignment is ignored, since the baseline is always the font ascent.
    if (alignment() & Qt::AlignRight)
        x = width() - tw - 1;
    else if (alignment() & Qt::AlignHCenter)
        x = (width() - tw) / 2;
    const int base = fm.ascent();
    // The white copy goes first and the foreground copy one pixel down and right on top, so the
    // white shows as a highlight above and left of the glyphs.
    p.setPen(Qt::white);
    p.drawText(x, base, text());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(x + 1, base + 1, text());
}

// ---- TFontButton ----

TFontButton::TFontButton(QWidget *parent) : QWidget(parent)
{
    initGlyphs();
    // A fixed 100 by 25 layout: a 75-pixel font button beside a 25-pixel colour button, and the
    // minimum size keeps the widget from shrinking below it.
    resize(100, 25);
    fontBtn_ = new QToolButton(this);
    fontBtn_->setObjectName(QStringLiteral("FontButton"));
    fontBtn_->setText(QStringLiteral("Font"));
    fontBtn_->setIcon(QIcon(QStringLiteral(":/glyphs/FontGlyph")));
    fontBtn_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    fontBtn_->setGeometry(0, 0, 75, 25);
    colorBtn_ = new QToolButton(this);
    colorBtn_->setObjectName(QStringLiteral("ColorButton"));
    colorBtn_->setIcon(QIcon(QStringLiteral(":/glyphs/FontColorGlyph")));
    colorBtn_->setGeometry(75, 0, 25, 25);
    setMinimumSize(100, 25);
    connect(fontBtn_, &QToolButton::clicked, this, [this] {
        // OnChange fires only when the picker returns true, and the colour button below follows
        // the same rule.
        if (UiHost().PickFont(Font))
            emit OnChange();
    });
    connect(colorBtn_, &QToolButton::clicked, this, [this] {
        if (UiHost().PickColor(Font.colour))
            emit OnChange();
    });
}

// The caption is the font button's text, not the widget's own.
QString TFontButton::Caption() const { return fontBtn_->text(); }
void TFontButton::SetCaption(const QString &caption) { fontBtn_->setText(caption); }

// ---- TMyPanel ----

void TMyPanel::paintEvent(QPaintEvent *)
{
    // Without an OnPaint handler the panel paints nothing of its own and opens no QPainter.
    if (!OnPaint)
        return;
    QPainter p(this);
    OnPaint(p);
}
