#pragma once
// The unite dialog: which stored computer is the old name of which.
#include <QDialog>
#include <QStringList>

class QComboBox;

class TInvUniteForm : public QDialog {
    Q_OBJECT
public:
    explicit TInvUniteForm(QWidget *parent = nullptr);

    QComboBox *cbOld;
    QComboBox *cbNew;
};

namespace InvUniteForm {
// Both lists hold the names sorted, each preselected on its name (the first
// entry when absent). True on OK, with the chosen names.
bool Process(QWidget *parent, QStringList names, QString &oldName, QString &newName);
} // namespace InvUniteForm
