#include "MainFormUnit.h"

#include "ErrorsForm.h"
#include "ErrorsUnit.h"
#include "FormPlacementUnit.h"
#include "FormTextsUnit.h"
#include "LanguageUnit.h"
#include "ProductUnit.h"
#include "SysUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStatusBar>

#include <cstdio>

QStringList GetCurrentLngList(QWidget *mainWindow)
{
    QStringList lines;
    if (!Strings)
        return lines;
    Strings->Fill(lines);
    FillForm(
        lines, [] { return new TQuorvelMainForm; }, true, mainWindow);
    return lines;
}

QString MainCaption(const QString &mapFileName)
{
    const QString product = Product::Name;
    if (mapFileName.isEmpty())
        return product;
    return product + QStringLiteral(" - ") + ExtractFileName2(DisplayFileName(mapFileName));
}

// --- desktop window ---------------------------------------------------------

TQuorvelMainForm::TQuorvelMainForm(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("QuorvelMainForm"));
    setWindowTitle(MainCaption(QString()));
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(false);
    setCentralWidget(ScrollBox1);
    StatusPanel = new QLabel(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    ErrorIndicator = new QLabel(this);
    ErrorIndicator->setObjectName(QStringLiteral("ErrorIndicator"));
    statusBar()->addWidget(StatusPanel, 1);
    statusBar()->addPermanentWidget(ErrorIndicator);
    resize(800, 600);
}

void TQuorvelMainForm::InitErrorIndicator()
{
    AttachErrorIndicator(ErrorIndicator);
}

void TQuorvelMainForm::DestroyErrorIndicator()
{
    ErrorsUnit::Destroy();
}

QStringList TQuorvelMainForm::CurrentLngList()
{
    return GetCurrentLngList(this);
}

void TQuorvelMainForm::ShowAppMainForm()
{
    everShown_ = true;
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void TQuorvelMainForm::MinimizeMainForm()
{
    everShown_ = true;
    showMinimized();
}

void TQuorvelMainForm::Status(const QString &text)
{
    StatusPanel->setText(text);
}

void TQuorvelMainForm::SetMapCaption(const QString &fileName)
{
    setWindowTitle(MainCaption(fileName));
}

bool TQuorvelMainForm::CloseWindow()
{
    close();
    return true;
}

void TQuorvelMainForm::DismissModals()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    // A dialog may refuse to close; never loop on it.
    for (int i = 0; i < 16; ++i) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == this || !modal->close())
            break;
    }
}

void TQuorvelMainForm::ApplyPlacement(const TFormPlacement &placement)
{
    ::ApplyPlacement(placement, this);
}

void TQuorvelMainForm::ReadPlacement(TFormPlacement &placement)
{
    // A window that never showed has only its built-in size: the record read
    // at start stays.
    if (everShown_)
        ::ReadPlacement(placement, this);
}

void TQuorvelMainForm::closeEvent(QCloseEvent *event)
{
    if (!core_ || core_->FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// --- headless view ----------------------------------------------------------

void TNullMainView::InitErrorIndicator()
{
    AttachErrorIndicator(nullptr);
}

void TNullMainView::DestroyErrorIndicator()
{
    ErrorsUnit::Destroy();
}

QStringList TNullMainView::CurrentLngList()
{
    return GetCurrentLngList(nullptr);
}

void TNullMainView::Status(const QString &text)
{
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

void TNullMainView::SetMapCaption(const QString &fileName)
{
    std::fprintf(stderr, "Map: %s\n", qPrintable(DisplayFileName(fileName)));
}
