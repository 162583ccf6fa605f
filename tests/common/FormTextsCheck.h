#pragma once
// Whether a dialog takes its texts from the language table by the names of
// its controls. For test executables whose dialogs link the widgets unit.
#include "FormTextsUnit.h"
#include "LanguageUnit.h"

#include <QDialog>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testutil {

// The block the language file gets for a dialog freshly made.
inline QString WrittenBlock(const std::function<QDialog *()> &make)
{
    QStringList lines;
    std::unique_ptr<QDialog> dialog(make());
    FillFromForm(lines, dialog.get(), false);
    return lines.join(QLatin1Char('\n'));
}

// Every key stands in the written block, and a dialog made under a table
// with a text for each key shows those texts.
inline void ExpectTranslatedByNames(const std::function<QDialog *()> &make, const QString &block,
                                    const QStringList &keys)
{
    TStrHolder table;
    for (const QString &key : keys) {
        EXPECT_TRUE(block.contains(key + QLatin1Char(' '))) << key.toStdString();
        table.Add(key, QStringLiteral("T:") + key);
    }
    TStrHolder *const builtIn = Strings;
    Strings = &table;
    const QString translated = WrittenBlock(make);
    Strings = builtIn;
    for (const QString &key : keys)
        EXPECT_TRUE(translated.contains(QStringLiteral("T:") + key)) << key.toStdString();
}

} // namespace testutil
