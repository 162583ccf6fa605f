#pragma once
// The About box and the product actions of the Help menus (what's new, home
// page, forum, demonstration, mail to support). Every link goes to the
// configured web site and support mailbox; nothing points at a fixed host.
#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;
class QPushButton;
class TShadowLabel;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget *parent = nullptr);

    TShadowLabel *lbProductName;
    TShadowLabel *lbVersion;
    QLabel *lbComments;
    QLabel *imProgramIcon;
    QLabel *lbWebSite;
    QLabel *lbEMail;
    QPushButton *btOK;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

namespace AboutUnit {

// The support mailbox (a default under quorvel.example until set).
QString SupportEMail();
void SetSupportEMail(const QString &address);

// The configured web site with the path appended, one "/" between them.
QString SiteURL(const QString &path);
QString HomePageURL();
// "mailto:" the support mailbox, the subject the product name and version
// in double quotes.
QUrl SupportMailTo();

// The modal About box.
void ShowAbout(QWidget *parent = nullptr);
// The version history: "Languages/History.rus" for the Russian language,
// else "History.txt" of the program folder, in the text viewer.
void ShowWhatsNew();
void VisitWebSite();
void ParticipateInForum();
void ShowDemo();
void SendEMail();
// The list of the maker's other programs: the installer stub "Uninstal.exe"
// of the program folder started with "/p"; a failed start is reported.
void DisplayOurProducts();

} // namespace AboutUnit
