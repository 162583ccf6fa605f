#pragma once
// The discovery wizard: the range (page 1), the inquiry and its found hosts
// (page 2), and how they become devices (page 3).
#include "DiscoveryUnit.h"

#include <QDialog>
#include <QSet>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;

class TWizardForm : public QDialog {
    Q_OBJECT
public:
    explicit TWizardForm(QWidget *parent = nullptr);
    ~TWizardForm() override;

    void SetSettings(const TWizardSettings &settings);
    TWizardSettings Settings() const;
    // Valid after the wizard was finished (accepted).
    const TWizardResult &Result() const { return result_; }
    void SetInquiryOptions(const TDiscovery::TOptions &options) { options_ = options; }

    int Page() const;
    void Next();
    void Back();
    // The rows of page 2 with their checks.
    std::vector<TWizardRow> Rows() const;
    bool Inquiring() const { return discovery_.Running(); }

    QStackedWidget *Pages;
    QLabel *lbTitle;
    // Page 1.
    QLineEdit *edLocalIPAddress;
    QLineEdit *edRange;
    QCheckBox *cbTimeOut;
    QSpinBox *edTimeOut;
    // Page 2.
    QTreeWidget *edList;
    QLabel *lbStatus;
    QProgressBar *ProgressBar1;
    // Page 3.
    QComboBox *cbType;
    QRadioButton *rbUseIP;
    QRadioButton *rbUseDNSName;
    QCheckBox *cbRemoveDNSSuffix;
    QLineEdit *edDNSSuffix;
    QRadioButton *rbNewMap;
    QRadioButton *rbCurrentMap;
    QPushButton *btBack;
    QPushButton *btNext;
    QPushButton *btCancel;
    QPushButton *btHelp;

private:
    void reject() override;
    void startInquiry();
    void stopInquiry();
    void addFound(const std::vector<TFoundHost> &hosts);
    void showProgress(qint64 done, qint64 total, const QString &current);
    void inquiryDone();
    void finish();
    void updateButtons();
    void fillDefaultRange();

    TDiscovery discovery_;
    TDiscovery::TOptions options_;
    QString nextCaption_;
    TWizardResult result_;
    // Addresses listed already.
    QSet<QString> listed_;
};
