/*
 * Builds the About box and the Help actions that open the web site, forum, demonstration, mail to
 * support, version history and the list of other products. Every web address comes from SiteURL,
 * which joins WebSite with a path, and the mail link is built by SupportMailTo from the mailbox
 * kept under g_lock. The box shows the two links as underlined plain-text labels, and its
 * eventFilter turns a left click on either label into VisitWebSite or SendEMail.
 * DisplayOurProducts starts an external stub and turns its exit status into the text reported on
 * failure.
 */
#include "AboutUnit.h"

#include "ControlsUnit.h"
#include "DebugUnit.h"
#include "ExecuteUnit.h"
#include "FormTextsUnit.h"
#include "LanguageUnit.h"
#include "ProductUnit.h"
#include "SysUnit.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QMutex>
#include <QPushButton>
#include <QStyle>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {

// Guards g_supportEMail, so SupportEMail and SetSupportEMail can be called from any thread.
QMutex g_lock;
QString g_supportEMail = QStringLiteral("support@quorvel.example");

QLabel *LinkLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Plain text keeps an address from being read as rich text. The underline and the blue colour
    // only make the label look like a link; the click is handled in eventFilter.
    label->setTextFormat(Qt::PlainText);
    label->setCursor(Qt::PointingHandCursor);
    QFont f = label->font();
    f.setUnderline(true);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 0xCC));
    label->setPalette(p);
    return label;
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    Trace("AU.TAB.FormCreate");
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));

    imProgramIcon = new QLabel(this);
    imProgramIcon->setObjectName(QStringLiteral("imProgramIcon"));
    QIcon icon = QApplication::windowIcon();
    // Without an application window icon, the style's computer icon is drawn instead, so the box
    // never shows an empty picture.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    imProgramIcon->setPixmap(icon.pixmap(48, 48));
    imProgramIcon->setAlignment(Qt::AlignTop);

    lbProductName = new TShadowLabel(Product::Name, this);
    lbProductName->setObjectName(QStringLiteral("lbProductName"));
    QFont big = lbProductName->font();
    // The product name is drawn 6 points larger than the label's default font, and bold.
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    lbProductName->setFont(big);

    lbVersion = new TShadowLabel(QStringLiteral("Version ") + Product::Version, this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));

    lbComments = new QLabel(QStringLiteral("Network monitor for administrators: maps of the network, "
                                           "device probing, notifications and inventory."),
                            this);
    lbComments->setObjectName(QStringLiteral("lbComments"));
    lbComments->setTextFormat(Qt::PlainText);
    lbComments->setWordWrap(true);

    lbWebSite = LinkLabel(QStringLiteral("lbWebSite"), AboutUnit::HomePageURL(), this);
    lbEMail = LinkLabel(QStringLiteral("lbEMail"), AboutUnit::SupportEMail(), this);
    // The box filters the labels' events itself, so clicks need no label subclass.
    lbWebSite->installEventFilter(this);
    lbEMail->installEventFilter(this);

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->addWidget(lbProductName);
    texts->addWidget(lbVersion);
    texts->addSpacing(8);
    texts->addWidget(lbComments);
    texts->addSpacing(8);
    texts->addWidget(lbWebSite);
    texts->addWidget(lbEMail);
    auto *top = new QHBoxLayout;
    top->addWidget(imProgramIcon);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    setMinimumWidth(380);

    // Escape closes the box through QDialog's own handling.
    if (Strings)
        ProcessForm(*Strings, this);
}

bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only the release of the left button counts, so pressing on a label and moving away before
    // releasing still counts as a click on that label.
    if (event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == lbWebSite) {
            AboutUnit::VisitWebSite();
            // Returning true consumes the release; every other event goes on to QDialog's
            // handling.
            return true;
        }
        if (watched == lbEMail) {
            AboutUnit::SendEMail();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

namespace AboutUnit {

QString SupportEMail()
{
    QMutexLocker lock(&g_lock);
    return g_supportEMail;
}

void SetSupportEMail(const QString &address)
{
    QMutexLocker lock(&g_lock);
    // The address is stored trimmed, so blanks read from a setting never reach the mailto path.
    g_supportEMail = address.trimmed();
}

QString SiteURL(const QString &path)
{
    QString base = WebSite();
    // Every trailing slash is dropped before the path, which starts with one: "site//" and "/x"
    // give "site/x".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + path;
}

QString HomePageURL()
{
    return SiteURL(QLatin1Char('/') + Product::ShortName.toLower() + QLatin1Char('/'));
}

QUrl SupportMailTo()
{
    const QString subject = QLatin1Char('"') + Product::Name + QLatin1Char(' ') + Product::Version
                            + QLatin1Char('"');
    QUrlQuery query;
    // The subject is percent-encoded by hand before it goes into the query, so its quotes and
    // blanks reach the mail program as one encoded value.
    query.setQuery(QStringLiteral("subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)));
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(SupportEMail());
    url.setQuery(query);
    return url;
}

void ShowAbout(QWidget *parent)
{
    TAboutBox box(parent);
    box.exec();
}

void ShowWhatsNew()
{
    // The language name is compared case-insensitively; any language other than Russian gets the
    // English history.
    if (CurrentLanguage.toLower() == QLatin1String("russian"))
        ViewTextFile(QStringLiteral("Languages/History.rus"));
    else
        ViewTextFile(QStringLiteral("History.txt"));
}

void VisitWebSite()
{
    OpenURL(HomePageURL(), true);
}

void ParticipateInForum()
{
    OpenURL(SiteURL(QStringLiteral("/rus/") + Product::ShortName.toLower() + QStringLiteral("/forum.php")),
                 true);
}

void ShowDemo()
{
    OpenURL(SiteURL(QLatin1Char('/') + Product::ShortName.toLower() + QStringLiteral("/preview.htm")), true);
}

void SendEMail()
{
    OpenURL(SupportMailTo().toString(QUrl::FullyEncoded), true);
}

void DisplayOurProducts()
{
    // The stub ends with the opener's own exit status, 127 when there is no
    // opener; what it writes on stderr stands for anything else.
    RunReportingFailure(ProgramFolder() + QStringLiteral("Uninstal.exe"), QStringList{QStringLiteral("/p")},
                        [](int status) {
                            // Status 126 yields an empty text, so nothing is reported for it.
                            if (status == 126)
                                return QString();
                            const QString why = status == 127 ? ProgramNotFoundText(QStringLiteral("xdg-open"))
                                                              : OpenerFailureText(status);
                            // Every reported failure ends with the products page address in double
                            // quotes on a line of its own.
                            return why + QStringLiteral("\r\n\"") + Product::ProductsPageURL() + QLatin1Char('"');
                        });
}

} // namespace AboutUnit
