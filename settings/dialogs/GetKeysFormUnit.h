#pragma once
// The prompt for the values of an external command that no device fills.
#include <QDialog>
#include <QList>
#include <QStringList>

class QLineEdit;
class QPushButton;

class TGetKeysForm : public QDialog {
    Q_OBJECT
public:
    // One row for each key that no device fills, in key order.
    TGetKeysForm(const QString &caption, const QStringList &keys, QWidget *parent = nullptr);

    // The edits, in key order, and the key of each.
    QList<QLineEdit *> Edits;
    QStringList EditKeys;
    QPushButton *btOK;
    QPushButton *btCancel;
    QPushButton *btHelp;

    // Each edit's text at its key's place in values.
    void Store(const QStringList &keys, QStringList &values) const;
};

namespace GetKeysFormUnit {
bool GetKeys(const QString &caption, const QStringList &keys, QStringList &values);
} // namespace GetKeysFormUnit
