/*
 * Shows the route to one device as a live list under the map and keeps the map's route in step
 * with it. The constructor builds the list, header and context menu, and puts the panel below the
 * map in a splitter. Start chooses the address, clears and shows the panel, and starts a
 * TTraceRoute whose OnStatus signal feeds OnTraceRouteStatus. Each hop is appended at the same
 * index to data_, hops_ and the list rows, so a row number finds its hop. The repeat timer clears
 * and traces the same address again, and HideTraceRoute stops both the timer and the trace.
 */
#include "TraceRoutePanel.h"
#include "DebugUnit.h"

#include "SettingsNotice.h"
#include "Config.h"
#include "DeviceUnit.h"
#include "LanguageUnit.h"
#include "MainCore.h"
#include "MainFormUnit.h"
#include "MapView.h"
#include "MapsUnit.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

TTraceRoutePanel::TTraceRoutePanel(TQuorvelMainForm *form, TQuorvelMainCore *core)
    : QWidget(form->centralWidget()), form_(form), core_(core)
{
    Trace("TRP.TTRP.FormCreate");
    setObjectName(QStringLiteral("PanelTraceRoute"));
    // A trace still under way when the period ends is let finish: the next
    // tick traces again.
    connect(&repeatTimer_, &QTimer::timeout, this, [this] {
        Trace("TRP.TTRP.TimerTraceRouteTimer");
        if (isHidden() || Running())
            return;
        // Emptied first so the list and the map's route show only the new run, not the old hops
        // followed by the new ones.
        ClearTraceRoute();
        startTrace();
    });
    // The repeat period lives in the program's settings. The inventory's
    // options store them too, and every such save is told as the program's,
    // with the keys it changed.
    settingsNotice_.Subscribe([this](TSettingsFile file) {
        // A running repeat is started afresh only when its settings changed.
        if (file == TSettingsFile::Program && SettingsNotice::Changes(file).TouchesSection(u"TraceRoute"))
            UpdateTraceRouteTimer();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("TraceRoute"), this);
    caption->setObjectName(QStringLiteral("lbTraceRoute"));
    header->addWidget(caption, 1);
    btClose = new QToolButton(this);
    btClose->setObjectName(QStringLiteral("btCloseTraceRoute"));
    btClose->setText(QStringLiteral("x"));
    btClose->setAutoRaise(true);
    header->addWidget(btClose);
    layout->addLayout(header);
    edTraceRoute = new QListWidget(this);
    edTraceRoute->setObjectName(QStringLiteral("edTraceRoute"));
    edTraceRoute->setFont(QFont(QStringLiteral("Monospace")));
    edTraceRoute->setContextMenuPolicy(Qt::CustomContextMenu);
    // The hop colours (lime, yellow, red) read on a dark list.
    edTraceRoute->setStyleSheet(QStringLiteral("QListWidget { background: black; }"));
    layout->addWidget(edTraceRoute);
    // Start keeps a restored panel height within this minimum.
    setMinimumHeight(60);
    // Hidden until Start; being hidden is what Hops(), the repeat timer and UpdateTraceRouteTimer
    // test.
    hide();
    // The panel lies under the map with a splitter between them; the
    // splitter's handle shows and goes with the panel.
    Splitter = new QSplitter(Qt::Vertical, form->centralWidget());
    Splitter->setObjectName(QStringLiteral("SplitterTraceRoute"));
    Splitter->setChildrenCollapsible(false);
    if (auto *box = qobject_cast<QVBoxLayout *>(form->centralWidget()->layout())) {
        // The map's old place in the layout is handed back to be freed.
        delete box->replaceWidget(form->ScrollBox1, Splitter);
        box->setStretchFactor(Splitter, 1);
    }
    // After the layout swap the map becomes the splitter's first child and the panel its second,
    // which is the index Hide reads the height from.
    Splitter->addWidget(form->ScrollBox1);
    Splitter->addWidget(this);
    // On resize the map takes the spare height and the panel keeps its size.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);

    menuTraceRoute = new QMenu(this);
    menuTraceRoute->setObjectName(QStringLiteral("menuTraceRoute"));
    const auto copy = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    copyIP_ = menuTraceRoute->addAction(QStringLiteral("Copy &IP Address"), this, [this, copy] {
        Trace("TRP.TTRP.menuCopyIPClick");
        if (const TTraceRouteData *d = GetCurrentTraceRouteData())
            copy(d->IP);
    });
    copyHost_ = menuTraceRoute->addAction(QStringLiteral("Copy &Host Name"), this, [this, copy] {
        Trace("TRP.TTRP.menuCopyHostNameClick");
        if (const TTraceRouteData *d = GetCurrentTraceRouteData())
            copy(d->HostName);
    });
    copyLine_ = menuTraceRoute->addAction(QStringLiteral("&Copy Line"), this, [this, copy] {
        Trace("TRP.TTRP.menuCopyLineClick");
        if (const TTraceRouteData *d = GetCurrentTraceRouteData())
            copy(d->Text);
    });
    QAction *copyAll = menuTraceRoute->addAction(QStringLiteral("Copy &All Lines"), this, [this, copy] {
        Trace("TRP.TTRP.menuCopyAllLinesClick");
        QStringList lines;
        // Every hop in arrival order, joined with CR LF: three hops give "a\r\nb\r\nc", and an
        // empty list puts an empty string on the clipboard.
        for (const TTraceRouteData &d : data_)
            lines << d.Text;
        copy(lines.join(QStringLiteral("\r\n")));
    });
    copyIP_->setObjectName(QStringLiteral("menuCopyIP"));
    copyHost_->setObjectName(QStringLiteral("menuCopyHostName"));
    copyLine_->setObjectName(QStringLiteral("menuCopyLine"));
    copyAll->setObjectName(QStringLiteral("menuCopyAllLines"));
    menuTraceRoute->addSeparator();
    selectOnMap_ = menuTraceRoute->addAction(QStringLiteral("&Select on Map"), this, [this] {
        Trace("TRP.TTRP.menuSelectOnMapClick");
        const TTraceRouteData *d = GetCurrentTraceRouteData();
        // Found in two steps, the map by its sequence number and then the device by its ID; a
        // missing hop, map or device at any step ends in the error box.
        TMap *map = d ? MapsUnit::Maps().Find(d->Device.MapSeqNo) : nullptr;
        TDevice *device = map ? map->Devices.FindByID(d->Device.DeviceID) : nullptr;
        if (!device) {
            UiHost().ShowError(Msg(QStringLiteral("DeviceNotFound")));
            return;
        }
        // The map is switched only when the hop's device lies on another map, so the current view
        // is not reloaded.
        if (map != MapsUnit::CurrentMap())
            core_->SelectMap(map, false);
        form_->SuperSelectDevice(device, true);
    });
    selectOnMap_->setObjectName(QStringLiteral("menuSelectOnMap"));
    menuTraceRoute->addSeparator();
    menuTraceRoute->addAction(QStringLiteral("&Hide"), this, [this] { HideTraceRoute(); })
        ->setObjectName(QStringLiteral("menuHideTraceRoute"));
    // Runs before every showing, so the enabled state of the actions matches the row selected at
    // that moment.
    connect(menuTraceRoute, &QMenu::aboutToShow, this, [this] { menuPopup(); });
    connect(edTraceRoute, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        Trace("TRP.TTRP.edTraceRoutePopup");
        // A right-click on a row makes it current first, so the copy actions act on that row; on
        // empty space the previous current row stays.
        if (QListWidgetItem *item = edTraceRoute->itemAt(at))
            edTraceRoute->setCurrentItem(item);
        // The click point is in viewport coordinates, so it is mapped from the viewport and not
        // from the list widget.
        menuTraceRoute->popup(edTraceRoute->viewport()->mapToGlobal(at));
    });
    connect(btClose, &QToolButton::clicked, this, [this] { HideTraceRoute(); });
}

TTraceRoutePanel::~TTraceRoutePanel()
{
    // Unsubscribed first, so no settings notice reaches the panel while it is being torn down.
    settingsNotice_.Unsubscribe();
    // trace_ is a QPointer, so it is null once the trace object is gone, and then there is nothing
    // to cancel.
    if (trace_)
        trace_->Cancel();
}

void TTraceRoutePanel::Start(const TDevice &device, int addressIndex)
{
    ClearTraceRoute();
    const bool wasHidden = isHidden();
    show();
    // Passed false while the panel is shown; HideTraceRoute passes true again.
    form_->SetAnimated(false);
    // Shown again at the height the splitter was last left at.
    if (wasHidden) {
        const int total = Splitter->height();
        // Worked example with a 500 px splitter, the saved height 160 and the minimum 60:
        // qBound(60, 160, 440) is 160, giving sizes {340, 160}. With a 100 px splitter the upper
        // bound is max(60, 40) = 60, giving {40, 60}.
        const int height = qBound(minimumHeight(), height_, qMax(minimumHeight(), total - 60));
        Splitter->setSizes({qMax(0, total - height), height});
    }
    // A negative index, or an index that Get does not resolve, falls back to the device's main
    // address.
    const TAddress *extra = addressIndex >= 0 ? device.Addresses.Get(addressIndex) : nullptr;
    address_ = extra ? extra->Address : device.Address;
    startTrace();
    // Called after address_ is set and the panel is shown, because the timer runs only with both.
    UpdateTraceRouteTimer();
}

void TTraceRoutePanel::startTrace()
{
    // A new trace object for each run; Running() turns false once it has freed itself and the
    // QPointer has cleared.
    auto *trace = new TTraceRoute(address_, Config::Values().ResolveTraceRouteHostNames);
    trace_ = trace;
    // Every start is counted, repeat ticks included.
    ++traces_;
    connect(trace, &TTraceRoute::OnStatus, this, &TTraceRoutePanel::OnTraceRouteStatus);
    trace->start();
}

void TTraceRoutePanel::UpdateTraceRouteTimer()
{
    Trace("TRP.TTRP.UpdateTraceRouteTimer");
    const TConfigValues &v = Config::Values();
    // The period is in seconds, so 30 becomes 30000 ms. Calling start on a running timer restarts
    // its interval from now.
    if (!isHidden() && v.UpdateTraceRoute && v.TraceRouteUpdatePeriod > 0 && !address_.isEmpty())
        repeatTimer_.start(v.TraceRouteUpdatePeriod * 1000);
    else
        repeatTimer_.stop();
}

void TTraceRoutePanel::ClearTraceRoute()
{
    if (trace_) {
        // It ends at its next step and frees itself; nothing more arrives.
        trace_->Cancel();
        // Disconnected so that no later status from the cancelled trace lands in the list that is
        // about to be emptied.
        disconnect(trace_, nullptr, this, nullptr);
        trace_ = nullptr;
    }
    data_.clear();
    hops_.clear();
    edTraceRoute->clear();
    // Repainted so the cleared route also disappears from the map.
    form_->PaintBox1->RepaintDeviceWindow();
}

void TTraceRoutePanel::HideTraceRoute()
{
    Trace("TRP.TTRP.HideTraceRoute");
    // The height is saved only while the panel is shown; value(1, height_) keeps the previous
    // height if the splitter reports fewer than two sizes.
    if (!isHidden())
        height_ = Splitter->sizes().value(1, height_);
    hide();
    // Stopped explicitly, because the timer's lambda only skips ticks while the panel is hidden
    // and would keep the timer firing.
    repeatTimer_.stop();
    ClearTraceRoute();
    form_->SetAnimated(true);
}

const QList<TMapDeviceRef> *TTraceRoutePanel::Hops() const
{
    // Null while hidden, which is the signal to the map that no route should be drawn.
    return isHidden() ? nullptr : &hops_;
}

void TTraceRoutePanel::updateDevice(TTraceRouteData &data)
{
    // Reset first, so a hop without an IP, or with an IP no map knows, carries an empty device
    // reference.
    data.Device = {};
    if (data.IP.isEmpty())
        return;
    TMap *map = nullptr;
    if (TDevice *d = TQuorvelMainCore::DeviceByAddress(data.IP, map))
        data.Device = {map->SeqNo, d->ID, -1};
}

void TTraceRoutePanel::UpdateTraceRouteDevices()
{
    // Rebuilt from data_ in order, so index i of hops_ still matches row i after the lookup runs
    // again.
    hops_.clear();
    for (TTraceRouteData &d : data_) {
        updateDevice(d);
        hops_ << d.Device;
    }
}

void TTraceRoutePanel::OnTraceRouteStatus(const TTraceRouteData &hop)
{
    Trace("TRP.TTRP.OnTraceRouteStatus");
    if (IsClosingOrNotStarted())
        return;
    // Copied because the incoming hop is const and its device is filled in here.
    TTraceRouteData data = hop;
    updateDevice(data);
    if (Config::Values().LogTraceRoute)
        LogTraceRoute(data.Text, data.Header);
    // The three appends keep data_, hops_ and the list rows at the same index.
    data_ << data;
    hops_ << data.Device;
    auto *item = new QListWidgetItem(data.Text, edTraceRoute);
    item->setForeground(data.Color);
    form_->PaintBox1->RepaintDeviceWindow();
}

const TTraceRouteData *TTraceRoutePanel::GetCurrentTraceRouteData() const
{
    const int row = edTraceRoute->currentRow();
    // currentRow is -1 with no selection; the bounds check also covers a list and data_ that
    // disagree.
    return row >= 0 && row < data_.size() ? &data_[row] : nullptr;
}

void TTraceRoutePanel::menuPopup()
{
    const TTraceRouteData *d = GetCurrentTraceRouteData();
    // The copy actions are enabled only when the selected hop has the field they copy.
    copyIP_->setEnabled(d && !d->IP.isEmpty());
    copyHost_->setEnabled(d && !d->HostName.isEmpty());
    copyLine_->setEnabled(d != nullptr);
    selectOnMap_->setEnabled(d != nullptr);
}
