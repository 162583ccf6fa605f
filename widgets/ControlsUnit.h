#pragma once
// Small controls of our own used across the dialogs: an edit with buttons
// inside its right edge, a file-name edit on it that keeps names relative to
// the program folder, a label with a white drop shadow, a font-and-colour
// button and a panel that paints through a callback.
#include "QtConvertUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QMovie;
class QToolButton;
class QPainter;

// Glyph kinds of TMyComboEdit buttons.
enum TComboButtonKind : quint8 {
    bkNone = 0,
    bkDialog = 1,
    bkOpen = 2,
    bkFtp = 3,
    bkPlay = 4,
};

class TMyComboEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TMyComboEdit(QWidget *parent = nullptr);

    static constexpr int ButtonWidth = 18;

    quint8 ButtonKind() const { return kinds_[0]; }
    void SetButtonKind(quint8 kind) { setKind(0, kind); }
    quint8 SecondButtonKind() const { return kinds_[1]; }
    void SetSecondButtonKind(quint8 kind) { setKind(1, kind); }

    // The buttons themselves (nullptr while their kind is 0).
    QToolButton *Button() const { return kinds_[0] ? buttons_[0] : nullptr; }
    QToolButton *SecondButton() const { return kinds_[1] ? buttons_[1] : nullptr; }
    // Width of the panel of visible buttons inside the right edge.
    int ButtonPanelWidth() const;

    // Press a button as a click would: nothing happens while the edit is
    // disabled or the button is not shown.
    void PressButton();
    void PressSecondButton();

signals:
    void OnButtonClick();
    void OnSecondButtonClick();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setKind(int index, quint8 kind);
    void layoutButtons();

    quint8 kinds_[2] = {bkNone, bkNone};
    QToolButton *buttons_[2] = {};
};

// A file-name edit: names are kept relative to the program folder when they
// lie under it, and the button opens a file picker.
class TFileEdit : public TMyComboEdit {
    Q_OBJECT
    // The language file carries the filter as the edit's "Filter".
    Q_PROPERTY(QString filter MEMBER Filter)
public:
    explicit TFileEdit(QWidget *parent = nullptr);

    QString InitialDir;
    QString DefaultExt; // without the dot
    QString Filter;     // "Desc|*.a;*.b|..."

    QString FileName() const;
    void SetFileName(const QString &name);

    // The button's action: the picker opens on InitialDir with the current
    // name; a chosen name becomes the text (relative to the program folder,
    // DefaultExt added when it has no extension).
    void BrowseFile();

signals:
    void OnFileSelected();
};

// A label drawn twice: in white, then in its font colour one pixel right and
// down, on a transparent background.
class TShadowLabel : public QLabel {
    Q_OBJECT
public:
    explicit TShadowLabel(const QString &text = {}, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A "Font" button running the font picker on the owned font and a colour
// button beside it running the colour picker for the font colour.
class TFontButton : public QWidget {
    Q_OBJECT
public:
    explicit TFontButton(QWidget *parent = nullptr);

    FontSpec Font;

    QString Caption() const;
    void SetCaption(const QString &caption);
    QToolButton *FontBtn() const { return fontBtn_; }
    QToolButton *ColorBtn() const { return colorBtn_; }

signals:
    void OnChange();

private:
    QToolButton *fontBtn_;
    QToolButton *colorBtn_;
};

// A panel painted by its owner.
class TMyPanel : public QWidget {
    Q_OBJECT
public:
    explicit TMyPanel(QWidget *parent = nullptr) : QWidget(parent) {}
    std::function<void(QPainter &canvas)> OnPaint;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A colour chooser: a button showing the colour as a swatch with its name;
// a click runs the colour picker.
class TColorBox : public QWidget {
    Q_OBJECT
public:
    explicit TColorBox(QWidget *parent = nullptr);

    TColor Selected() const { return color_; }
    void SetSelected(TColor color);
    QToolButton *Button() const { return button_; }
    // The button's action; False when the picker was cancelled.
    bool Pick();

signals:
    void OnChange();

private:
    void showColor();

    TColor color_ = clBlack;
    QToolButton *button_;
};

// A picture preview: a still picture or an animated GIF at its own size,
// centred, or a caption while it shows none. Clicks are reported.
class TMyImage : public QWidget {
    Q_OBJECT
public:
    explicit TMyImage(QWidget *parent = nullptr);

    // The text shown while the preview is empty.
    QString Caption;
    // Shows the file (relative names under the program folder); False, and
    // the preview empty, when it is not a picture.
    bool LoadFromFile(const QString &fileName);
    void Clear();
    bool Empty() const { return empty_; }
    QSize PictureSize() const;
    QSize sizeHint() const override;

    // On, the preview takes the size of the picture it shows; off, the
    // picture is centred in whatever size the layout gives.
    bool ImageAutoSize() const { return autoSize_; }
    void SetImageAutoSize(bool on);
    // The animated picture's frames: 0 without one (a still picture or none).
    int FrameCount() const;
    int FrameIndex() const;
    // Shows that frame (a playing picture goes on from it).
    void SetFrameIndex(int index);
    // Whether the animated picture plays; kept for the pictures loaded later.
    bool Animate() const { return animate_; }
    void SetAnimate(bool on);

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // With ImageAutoSize, the preview follows the picture shown.
    void layoutPicture();

    QPixmap still_;
    QMovie *movie_ = nullptr;
    bool empty_ = true;
    bool autoSize_ = false;
    bool animate_ = true;
};

// Performs the button's click when it is enabled: list double clicks press a
// dialog's edit or OK button this way.
void ClickIfEnabled(QAbstractButton *button);
