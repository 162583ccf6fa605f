#pragma once
// What the main window's core needs from a window.
#include "MainWindowHooks.h"
#include "PlacementUnit.h"

#include <QString>
#include <QStringList>

// View work the core hands to the window: the desktop window implements it,
// headless runs use a view without a window.
class IMainView {
public:
    virtual ~IMainView() = default;
    // The units whose state lives in widgets.
    virtual void InitErrorIndicator() = 0;
    virtual void DestroyErrorIndicator() = 0;
    // The message table followed by the texts of every window class.
    virtual QStringList CurrentLngList() = 0;

    virtual void ShowAppMainForm() = 0;
    virtual void MinimizeMainForm() = 0;
    virtual void Status(const QString &text) = 0;
    virtual void SetMapCaption(const QString &fileName) = 0;
    // Starts closing the window (whose close event asks the core); false when
    // there is no window to close.
    virtual bool CloseWindow() = 0;
    // Rejects open modal dialogs and pop-ups before a close request runs.
    virtual void DismissModals() = 0;
    // The window's place on the desktop, from and into the "Window" record.
    // A view without a window leaves the record as it was read.
    virtual void ApplyPlacement(const TFormPlacement &) {}
    virtual void ReadPlacement(TFormPlacement &) {}
};
