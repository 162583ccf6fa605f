#pragma once
// The desktop main window and the window-less view of headless runs. The work
// itself is done by TQuorvelMainCore; these only show it.
#include "MainCore.h"

#include <QMainWindow>

class QLabel;
class QScrollArea;

class TQuorvelMainForm : public QMainWindow, public IMainView
{
    Q_OBJECT
public:
    explicit TQuorvelMainForm(QWidget *parent = nullptr);
    // The core is given after construction: it is made with this view.
    void SetCore(TQuorvelMainCore *core) { core_ = core; }

    QLabel *StatusPanel = nullptr;
    QLabel *ErrorIndicator = nullptr;
    QScrollArea *ScrollBox1 = nullptr;

    // IMainView
    void InitErrorIndicator() override;
    void DestroyErrorIndicator() override;
    QStringList CurrentLngList() override;
    void ShowAppMainForm() override;
    void MinimizeMainForm() override;
    void Status(const QString &text) override;
    void SetMapCaption(const QString &fileName) override;
    bool CloseWindow() override;
    void DismissModals() override;
    void ApplyPlacement(const TFormPlacement &placement) override;
    void ReadPlacement(TFormPlacement &placement) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TQuorvelMainCore *core_ = nullptr;
    bool everShown_ = false;
};

// Headless: no window; what a window would show goes to stderr.
class TNullMainView : public IMainView
{
public:
    void InitErrorIndicator() override;
    void DestroyErrorIndicator() override;
    QStringList CurrentLngList() override;
    void ShowAppMainForm() override {}
    void MinimizeMainForm() override {}
    void Status(const QString &text) override;
    void SetMapCaption(const QString &fileName) override;
    bool CloseWindow() override { return false; }
    void DismissModals() override {}
};

// The message table followed by the texts of each window class.
QStringList GetCurrentLngList(QWidget *mainWindow);
// The window caption for a map file.
QString MainCaption(const QString &mapFileName);
