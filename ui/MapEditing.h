#pragma once
// The map view edited with the mouse and the keyboard, and the editing
// commands of the main window (cut, delete, lines, labels, align, arrange,
// grid, rotate, flip, mirror). The work is done by MapEditModel; this joins
// it to the window's widgets.
#include "ActionsUnit.h"
#include "MapEditModel.h"

#include <QObject>
#include <QPointer>

class QVariantAnimation;

class QKeyEvent;
class TDevicePopup;
class TQuorvelMainCore;
class TQuorvelMainForm;
class TTraceRoutePanel;

class TMapEditing : public QObject, public IMapEditView
{
    Q_OBJECT
public:
    TMapEditing(TQuorvelMainForm *form, TQuorvelMainCore *core);
    ~TMapEditing() override;

    TMapEditor &Editor() { return editor_; }
    TDevicePopup *Popup() const { return popup_; }
    TTraceRoutePanel *TraceRoute() const { return traceRoute_; }

    // A new device of the type at the last press point; its dialog decides.
    void AddDevice(int groupID);
    // A finished edit: one undo step, drawn again.
    void Changed() override;
    // Any key with text gives up the line being drawn.
    void CancelLine() { editor_.CancelLine(); }

    // IMapEditView
    bool EnableMoving() const override;
    QPoint ScrollPosition() const override;
    void SetScrollPosition(const QPoint &pos) override;
    QRect VisibleArea() const override;
    void Repaint() override;
    void ShowPopupMenu(const QPoint &point) override;
    void DeviceDoubleClick(TDevice *device) override;
    void ConfigureLine(TPolyLine *line) override;
    void ConfigureLabel(TGrLabel *label) override;
    void Status(const QString &text) override;
    void LineEnded() override;
    bool DevicePicked() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installHandlers();
    bool keyPress(QKeyEvent *event);
    // A geometry command: the lock first, then the change, one undo step.
    void geometry(const std::function<bool(TMap &)> &change, const char *nothingKey = nullptr);
    void deleteSelected(bool confirm);
    // Page Up and Page Down: a glide of nineteen twentieths of a page.
    void pageScroll(bool down, bool other);

    TQuorvelMainForm *form_;
    TQuorvelMainCore *core_;
    TMapEditor editor_;
    TDevicePopup *popup_ = nullptr;
    TTraceRoutePanel *traceRoute_ = nullptr;
    QPointer<QVariantAnimation> pageScroll_;
    ActionsUnit::THandlerScope handlers_;
};
