/*
 * Implements the small custom controls declared in the header. TMyComboEdit creates its two tool
 * buttons once and keeps them hidden. setKind gives a button a glyph from the Controls resource
 * and shows or hides it, and layoutButtons then places the visible buttons inside the right edge
 * and narrows the text margin; resize, font and style changes run layoutButtons again. TFileEdit,
 * TColorBox and TFontButton pass their buttons' clicks to the UiHost pickers and report a choice
 * by signal. TMyImage holds a QPixmap or a QMovie, never both after LoadFromFile, and paints it
 * centred or shows its caption.
 */
#include "ControlsUnit.h"
#include "DebugUnit.h"

#include "SysUnit.h"
#include "TextMeasurer.h"
#include "UiHost.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QMovie>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QToolButton>

// The glyphs live in a resource of this static library; it must be
// registered explicitly since nothing else references its object file.
static void initGlyphs()
{
    // A function-local static is initialised only once, so the resource is registered on the first
    // control that asks and later calls do nothing.
    static const bool done = [] {
        Q_INIT_RESOURCE(Controls);
        return true;
    }();
    (void)done;
}

// ---- TMyComboEdit ----

TMyComboEdit::TMyComboEdit(QWidget *parent) : QLineEdit(parent)
{
    // The glyphs must be registered before setKind builds an icon from a resource path.
    initGlyphs();
    // Both buttons are made here and only hidden, so setKind only swaps icons and visibility.
    // Index 0 is the first button and index 1 the second, matching kinds_ and the two press slots.
    for (int i = 0; i < 2; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(i == 0 ? QStringLiteral("Button") : QStringLiteral("SecondButton"));
        b->setCursor(Qt::ArrowCursor);
        // Without focus the buttons never take the caret away from the text when clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        b->hide();
        // Clicks go through the press slots, which check the enabled state and the kind again
        // before emitting.
        connect(b, &QToolButton::clicked, this, i == 0 ? &TMyComboEdit::PressButton : &TMyComboEdit::PressSecondButton);
        buttons_[i] = b;
    }
}

void TMyComboEdit::setKind(int index, quint8 kind)
{
    // Indexed by kind, so the order must follow TComboButtonKind. bkNone has no glyph, and kind 3
    // loads ":/glyphs/FTP".
    static const char *const names[] = {nullptr, "DIALOG", "OPEN", "FTP", "PLAY"};
    // An unknown kind, say 7, is stored as bkNone, so its button is hidden and takes no room.
    if (kind > bkPlay)
        kind = bkNone;
    kinds_[index] = kind;
    QToolButton *b = buttons_[index];
    if (kind == bkNone) {
        b->hide();
    } else {
        b->setIcon(QIcon(QStringLiteral(":/glyphs/") + QLatin1String(names[kind])));
        // changeEvent only updates the buttons on later enabled changes, so a newly shown button
        // takes the edit's current state here.
        b->setEnabled(isEnabled());
        b->show();
    }
    // The number of visible buttons may have changed, so their places and the text margin are
    // worked out again.
    layoutButtons();
}

int TMyComboEdit::ButtonPanelWidth() const
{
    // Each visible button takes ButtonWidth plus 3 pixels: 21 for one, 42 for two, 0 for none.
    return ((kinds_[0] ? 1 : 0) + (kinds_[1] ? 1 : 0)) * (ButtonWidth + 3);
}

void TMyComboEdit::layoutButtons()
{
    // The first button sits rightmost, the second to its left.
    const QRect r = contentsRect();
    // right starts one past the last content pixel and each visible button moves it left by 21.
    // For a content rect ending at x=99, button 0 covers 80..98 and button 1 covers 59..77. A
    // hidden first button lets the second take the rightmost place.
    int right = r.right() + 1;
    for (int i = 0; i < 2; ++i) {
        if (!kinds_[i])
            continue;
        right -= ButtonWidth + 3;
        buttons_[i]->setGeometry(right + 1, r.top(), ButtonWidth + 1, r.height());
    }
    // Two buttons give a panel of 42 and a right text margin of 44.
    const int panel = ButtonPanelWidth();
    // The text stops 2 pixels short of the buttons; without buttons it keeps
    // the whole width.
    setTextMargins(0, 0, panel > 0 ? panel + 2 : 0, 0);
}

void TMyComboEdit::PressButton()
{
    // The kind check keeps the keyboard path from firing a button that is hidden.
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
    // Alt+Down presses the first button. Down with any other modifier, such as Ctrl or Shift,
    // presses the second. Plain Down and every other key go to QLineEdit.
    if (event->key() == Qt::Key_Down) {
        // The keypad flag is dropped so Down on the numeric keypad counts the same as the arrow
        // key.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::AltModifier) {
            PressButton();
            // The event is accepted so the line edit does not act on it as well.
            event->accept();
            return;
        }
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
    Trace("CU.TMCE.FormResize");
    // The base handler runs first so contentsRect already has the new size when the buttons are
    // placed.
    QLineEdit::resizeEvent(event);
    layoutButtons();
}

void TMyComboEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        // Keeps both buttons, hidden ones included, in step with the edit's enabled state.
        for (QToolButton *b : buttons_)
            b->setEnabled(isEnabled());
    } else if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // A font or style change can move the contents rect, so the buttons are placed again.
        layoutButtons();
    }
}

// ---- TFileEdit ----

TFileEdit::TFileEdit(QWidget *parent) : TMyComboEdit(parent)
{
    // The first button gets the open glyph and runs BrowseFile; the second button stays unset.
    SetButtonKind(bkOpen);
    connect(this, &TMyComboEdit::OnButtonClick, this, &TFileEdit::BrowseFile);
}

QString TFileEdit::FileName() const
{
    // The text is made relative again on reading, so a name typed by hand is also reported
    // relative to the program folder.
    return MakeRelativeToProgramDir(text());
}

void TFileEdit::SetFileName(const QString &name)
{
    setText(MakeRelativeToProgramDir(name));
}

void TFileEdit::BrowseFile()
{
    // An empty text opens the picker with no name chosen; otherwise the stored name is passed
    // through ExpandProgramPath before the picker gets it.
    QString name = text().isEmpty() ? QString() : ExpandProgramPath(text());
    // A cancelled picker returns here, leaving the text and the signal untouched.
    if (!UiHost().PickOpenFile(QString(), ExpandProgramDir(InitialDir), Filter, name))
        return;
    name = MakeRelativeToProgramDir(name);
    // With DefaultExt "txt", the name "notes" becomes "notes.txt", while "notes.md" stays as it
    // is.
    if (!DefaultExt.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + DefaultExt;
    setText(name);
    // The signal comes after setText so listeners read the new name.
    emit OnFileSelected();
}

// ---- TShadowLabel ----

TShadowLabel::TShadowLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // The translucent background lets the parent show through around the glyphs, since paintEvent
    // draws only the text.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Plain text makes horizontalAdvance measure exactly the string that paintEvent draws.
    setTextFormat(Qt::PlainText);
}

QSize TShadowLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    // The extra pixel in each direction makes room for the copy drawn one pixel right and down.
    return {fm.horizontalAdvance(text()) + 1, fm.height() + 1};
}

void TShadowLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int tw = fm.horizontalAdvance(text());
    // Only horizontal alignment is used. For a width of 100 and text 40 wide, right alignment
    // gives x=59, centred gives 30, anything else gives 0.
    int x = 0;
    if (alignment() & Qt::AlignRight)
        x = width() - tw - 1;
    else if (alignment() & Qt::AlignHCenter)
        x = (width() - tw) / 2;
    // Drawing at the ascent puts the top of the text at y=0; vertical alignment is not applied.
    const int base = fm.ascent();
    // White is drawn first so the coloured copy painted last lies on top.
    p.setPen(Qt::white);
    p.drawText(x, base, text());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(x + 1, base + 1, text());
}

// ---- TFontButton ----

TFontButton::TFontButton(QWidget *parent) : QWidget(parent)
{
    initGlyphs();
    // The layout is fixed: a 75-pixel font button and a 25-pixel colour button side by side in
    // 100x25. The minimum size keeps a layout from squeezing them.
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
        // Font is passed to PickFont directly, and OnChange is emitted only when PickFont returns
        // true.
        if (UiHost().PickFont(Font))
            emit OnChange();
    });
    connect(colorBtn_, &QToolButton::clicked, this, [this] {
        // The colour picker works on Font.colour, and OnChange is emitted only when it returns
        // true.
        if (UiHost().PickColor(Font.colour))
            emit OnChange();
    });
}

QString TFontButton::Caption() const { return fontBtn_->text(); }
void TFontButton::SetCaption(const QString &caption) { fontBtn_->setText(caption); }

// ---- TMyPanel ----

void TMyPanel::paintEvent(QPaintEvent *)
{
    // With no callback no painter is opened, and the panel shows only what Qt fills in.
    if (!OnPaint)
        return;
    QPainter p(this);
    OnPaint(p);
}

// ---- TColorBox ----

TColorBox::TColorBox(QWidget *parent) : QWidget(parent)
{
    button_ = new QToolButton(this);
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button stretches across the width but keeps its own height.
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(button_);
    // Focus given to the box goes to the button, so the keyboard can press it.
    setFocusProxy(button_);
    connect(button_, &QToolButton::clicked, this, &TColorBox::Pick);
    // The first swatch shows color_'s initial value, clBlack.
    showColor();
}

void TColorBox::SetSelected(TColor color)
{
    color_ = color;
    showColor();
}

bool TColorBox::Pick()
{
    // The picker works on a copy, so a cancel leaves color_ unchanged and emits nothing.
    TColor color = color_;
    if (!UiHost().PickColor(color))
        return false;
    SetSelected(color);
    emit OnChange();
    return true;
}

void TColorBox::showColor()
{
    // In the 28x14 swatch the colour fills 27x13 and is outlined in the window text colour, so
    // light colours still show an edge.
    QPixmap swatch(28, 14);
    swatch.fill(Qt::transparent);
    {
        QPainter p(&swatch);
        p.fillRect(swatch.rect().adjusted(0, 0, -1, -1), ColorToQColor(color_));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    }
    button_->setIconSize(swatch.size());
    button_->setIcon(QIcon(swatch));
    // The standard colours by their name, others as red-green-blue hex.
    button_->setText(ColorDisplayName(color_));
}

// ---- TMyImage ----

TMyImage::TMyImage(QWidget *parent) : QWidget(parent)
{
    // The hand cursor marks the preview as clickable, matching the Clicked signal.
    setCursor(Qt::PointingHandCursor);
}

void TMyImage::Clear()
{
    if (movie_) {
        // deleteLater lets the movie outlive any signal it is still delivering when Clear runs.
        movie_->stop();
        movie_->deleteLater();
        movie_ = nullptr;
    }
    still_ = QPixmap();
    empty_ = true;
    update();
}

bool TMyImage::LoadFromFile(const QString &fileName)
{
    Clear();
    // A blank or whitespace-only name leaves the preview empty and returns false.
    if (fileName.trimmed().isEmpty())
        return false;
    const QString path = ExpandProgramPath(fileName);
    // Only a .gif suffix, in any case, tries QMovie. A GIF that fails as a movie falls through to
    // the still-picture loader below.
    if (QFileInfo(path).suffix().toLower() == QLatin1String("gif")) {
        auto *movie = new QMovie(path, QByteArray(), this);
        // A movie that is invalid or reports zero frames is deleted, and the file is tried as a
        // still picture.
        if (movie->isValid() && movie->frameCount() != 0) {
            movie_ = movie;
            // Each new frame schedules a repaint, which draws movie_->currentPixmap().
            connect(movie_, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
            // With animation off, only the first frame is shown until SetAnimate(true).
            if (animate_)
                movie_->start();
            else
                movie_->jumpToFrame(0);
            empty_ = false;
            layoutPicture();
            update();
            return true;
        }
        delete movie;
    }
    // On failure the preview stays as Clear left it: empty, with the caption shown.
    if (!still_.load(path))
        return false;
    empty_ = false;
    layoutPicture();
    update();
    return true;
}

QSize TMyImage::PictureSize() const
{
    if (movie_)
        return movie_->currentPixmap().size();
    return still_.size();
}

QSize TMyImage::sizeHint() const
{
    if (autoSize_ && !empty_)
        return PictureSize();
    // An empty preview, or one without ImageAutoSize, asks for 64x64.
    return {64, 64};
}

void TMyImage::SetImageAutoSize(bool on)
{
    autoSize_ = on;
    // A layout then keeps the picture's size too.
    setSizePolicy(on ? QSizePolicy::Fixed : QSizePolicy::Preferred, on ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    // The size hint depends on autoSize_, so the layout is told again and the widget may be
    // resized.
    layoutPicture();
}

void TMyImage::layoutPicture()
{
    // updateGeometry tells a layout that sizeHint changed. The direct resize covers a preview that
    // is not in a layout, and only applies when there is a picture with a size.
    updateGeometry();
    if (autoSize_ && !empty_ && !PictureSize().isEmpty())
        resize(PictureSize());
}

int TMyImage::FrameCount() const
{
    return movie_ ? movie_->frameCount() : 0;
}

int TMyImage::FrameIndex() const
{
    return movie_ ? movie_->currentFrameNumber() : 0;
}

void TMyImage::SetFrameIndex(int index)
{
    // A missing movie or an index outside 0..FrameCount()-1 is ignored; for a 5-frame GIF, index 5
    // does nothing.
    if (!movie_ || index < 0 || index >= FrameCount())
        return;
    // A GIF's frames decode in order: the movie goes there frame by frame,
    // from the first when the frame lies behind. A playing picture goes on
    // from there.
    if (!movie_->jumpToFrame(index)) {
        // For example, at frame 7 asking for 3 restarts at 0 and steps through 1, 2, 3, while
        // asking for 9 steps through 8, 9.
        if (index < movie_->currentFrameNumber())
            movie_->jumpToFrame(0);
        // The loop stops at the index or at the first step that fails, leaving the movie on the
        // last frame it reached.
        while (movie_->currentFrameNumber() < index && movie_->jumpToFrame(movie_->currentFrameNumber() + 1)) {
        }
    }
    update();
}

void TMyImage::SetAnimate(bool on)
{
    // The flag is stored even without a movie so the next LoadFromFile starts or holds playback to
    // match.
    animate_ = on;
    if (!movie_)
        return;
    if (on) {
        // A paused movie resumes where it stopped; one that is not running starts from its
        // beginning.
        if (movie_->state() == QMovie::Paused)
            movie_->setPaused(false);
        else if (movie_->state() == QMovie::NotRunning)
            movie_->start();
    } else if (movie_->state() == QMovie::Running) {
        movie_->setPaused(true);
    }
}

void TMyImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap shown = movie_ ? movie_->currentPixmap() : still_;
    // An empty preview or a null frame shows the caption, centred and word-wrapped in the disabled
    // text colour.
    if (empty_ || shown.isNull()) {
        p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, Caption);
        return;
    }
    // A picture larger than the widget gets negative offsets and is cropped evenly; a 140-wide
    // picture in a 100-wide widget starts at x=-20.
    const QPoint at((width() - shown.width()) / 2, (height() - shown.height()) / 2);
    p.drawPixmap(at, shown);
}

void TMyImage::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left-button release inside the widget counts, so dragging off before releasing
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
    // The base handler still receives the release.
    QWidget::mouseReleaseEvent(event);
}

void ClickIfEnabled(QAbstractButton *button)
{
    // A null or disabled button is ignored.
    if (button && button->isEnabled())
        button->click();
}
