#pragma once
// The program's hint window. A structured hint (THintData coded as a string)
// is drawn as a balloon with a picture, the formatted text and a status
// line; any other hint is shown as the ordinary tool tip, as plain text.
#include "HintDataUnit.h"
#include "TextMeasurer.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

class THTMLTextDisplayer;

// Hint strings name image lists; the owners of the lists register them here.
using THintImageProvider = std::function<QPixmap(int index)>;
void RegisterHintImages(const QString &name, THintImageProvider provider);

class TSuperHint : public QWidget {
    Q_OBJECT
public:
    static constexpr int TailHeight = 15;
    static constexpr int ShadowOffset = 8;
    // Rows between the pointer and the tail's tip: the pointer never lies
    // inside the balloon.
    static constexpr int PointerGap = 3;

    explicit TSuperHint(QWidget *parent = nullptr);

    // Window size for the parts' sizes; an empty picture or status size
    // means none.
    static QSize BalloonSize(QSize picture, QSize text, QSize status, bool tailAtTop);

    // Shows a hint for the pointer at globalPos; False (nothing shown) for a
    // plain hint.
    bool ShowStructured(const QString &hint, const QPoint &globalPos);
    // Shows either kind of hint.
    void ShowHint(const QString &hint, const QPoint &globalPos, QWidget *source = nullptr);
    void HideHint();

    // The measurer for the text controls (tests fix it).
    void SetMeasurer(ITextMeasurer *measurer) { measurer_ = measurer; }
    const THintData &Data() const { return data_; }
    bool TailAtTop() const { return tailAtTop_; }
    bool TailAtLeft() const { return tailLeft_; }

    // Installs the application-wide hint window: tool-tip events of widgets
    // whose tool tip is structured are shown by it.
    static void Install();
    static TSuperHint *Instance();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(const QPoint &globalPos);

    THintData data_;
    QPixmap picture_;
    THTMLTextDisplayer *text_;
    THTMLTextDisplayer *status_;
    ITextMeasurer *measurer_ = nullptr;
    QImage balloon_;
    QColor hintColor_;
    bool tailAtTop_ = false;
    bool tailLeft_ = true;
    int separatorY_ = -1;
    QPoint shownAt_;
    QPointer<QWidget> source_;
};
