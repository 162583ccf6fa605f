/*
 * Provides the error list window and makes a widget of the main window the indicator that
 * ErrorsUnit shows and hides. AttachErrorIndicator gives the widget the hint from
 * ErrorIndicatorHint and registers a callback that reaches it through a QPointer, so a deleted
 * indicator is skipped. TErrorsForm shows a read-only green-on-black list above an OK button,
 * placed by hand in resizeEvent.
 */
#include "ErrorsForm.h"

#include "DebugUnit.h"
#include "ErrorsUnit.h"
#include "FormTextsUnit.h"
#include "GuardTexts.h"
#include "HintDataUnit.h"
#include "LanguageUnit.h"
#include "SysUnit.h"

#include <QLabel>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

QString ErrorIndicatorHint()
{
    THintData hint;
    // The heading is wrapped in bold markup, and the second text follows as the hint's body.
    hint.Address = QStringLiteral("<b>") + GuardText("SomeErrorsOccured") + QStringLiteral("</b>");
    hint.Text = GuardText("MoreInformation");
    return hint.ToHint();
}

void AttachErrorIndicator(QWidget *indicator)
{
    if (!indicator) {
        // Without a widget, ErrorsUnit is initialised with no callback.
        ErrorsUnit::Init();
        return;
    }
    indicator->setToolTip(ErrorIndicatorHint());
    // The QPointer becomes null once the widget is destroyed, and the callback then returns at
    // once.
    QPointer<QWidget> guarded(indicator);
    ErrorsUnit::Init([guarded](bool shown) {
        if (!guarded)
            return;
        auto *label = qobject_cast<QLabel *>(guarded.data());
        // Only a QLabel showing a movie is animated; other widgets are just shown or hidden.
        QMovie *movie = label ? label->movie() : nullptr;
        if (shown) {
            guarded->show();
            if (movie)
                movie->start();
            // Raised so the indicator stays above its sibling widgets.
            guarded->raise();
        } else {
            if (movie)
                movie->stop();
            guarded->hide();
        }
    });
}

TErrorsForm::TErrorsForm(QWidget *parent) : QDialog(parent)
{
    Trace("EF.TEF.FormCreate");
    setObjectName(QStringLiteral("ErrorsForm"));
    setWindowTitle(GuardText("SomeErrorsOccured"));
    ErrorsList = new QPlainTextEdit(this);
    ErrorsList->setObjectName(QStringLiteral("ErrorsList"));
    ErrorsList->setReadOnly(true);
    ErrorsList->setStyleSheet(QStringLiteral("QPlainTextEdit { background: black; color: lime; font-weight: bold; }"));
    btOK = new QPushButton(GuardText("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
    resize(520, 300);
    if (Strings)
        ProcessForm(*Strings, this);
}

void TErrorsForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // No layout is done while IsClosingOrNotStarted reports true.
    if (IsClosingOrNotStarted())
        return;
    Trace("EU.TEF.FormResize");
    const int w = width(), h = height();
    // The list fills all but the bottom 41 pixels, and the OK button is centred with its top 36
    // pixels above the bottom. At 520x300 the list is 520x259 and the button top is at 264.
    ErrorsList->setGeometry(0, 0, w, h - 41);
    btOK->move((w - btOK->width()) / 2, h - 36);
}
