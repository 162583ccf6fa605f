#pragma once
// The editor of the database connection: the embedded SQLite file, a
// PostgreSQL server, or a connection string of the administrator's own,
// started from an ODBC driver or data source. A
// stored password is never shown; left empty, it stays as it was.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class TConnectionForm : public QDialog {
    Q_OBJECT
public:
    explicit TConnectionForm(QWidget *parent = nullptr);

    void Load(const QString &connectionString);
    // The connection string made from the fields.
    QString ConnectionString() const;

    QRadioButton *rbSQLite;
    QLineEdit *edFile;
    QPushButton *btFile;
    QRadioButton *rbServer;
    QLineEdit *edServer;
    QSpinBox *edPort;
    QLineEdit *edDatabase;
    QLineEdit *edUser;
    QLineEdit *edPassword;
    QRadioButton *rbOther;
    // The driver manager's drivers and data sources: choosing one starts
    // the connection string with it.
    QComboBox *cbDriver;
    QComboBox *cbDataSource;
    QLineEdit *edConnectionString;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

private:
    void updateState();

    QString password_;
};

namespace ConnectionFormUnit {
// Edits the connection string; true on OK with it changed.
bool EditConnection(QWidget *parent, QString &connectionString);
} // namespace ConnectionFormUnit
