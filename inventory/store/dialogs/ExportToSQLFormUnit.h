#pragma once
// The options of the SQL-file export, and the export itself from the
// inventory window.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TExportToSQLForm : public QDialog {
    Q_OBJECT
public:
    explicit TExportToSQLForm(QWidget *parent = nullptr);

    // The five settings shown, and taken back.
    void Load();
    void Store() const;

    QLineEdit *edSQLFile;
    QPushButton *btSQLFile;
    QPushButton *btEditTemplateFile;
    QRadioButton *rbWindows;
    QRadioButton *rbCustomDateTime;
    QLineEdit *edCustomDateTimeFormat;
    QLabel *lbDateTimeExample;
    QRadioButton *rbSemicolon;
    QRadioButton *rbCustomSeparator;
    QLineEdit *edSeparator;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

private:
    void UpdateCurrentState();
    void btSQLFileClick();

    bool loading_ = false;
};

namespace ExportToSQLFormUnit {
// The dialog; on OK the settings are taken over and saved. True on OK.
bool ChangeData(QWidget *parent);
// The dialog, then, on OK, the file.
void ExportToSQLFile(QWidget *parent);
} // namespace ExportToSQLFormUnit
