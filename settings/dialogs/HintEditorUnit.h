#pragma once
// The editor of a hint's tag text (<b> <i> <u> and line breaks) as formatted
// text, with its cut, copy, paste and undo buttons and the bold, italic and
// underline buttons that follow the text at the caret.
#include <QString>
#include <QWidget>

class QTextDocument;
class QTextEdit;
class QToolButton;

// Fills the editor from tag text: each tag switches its style for the text
// after it, a line feed breaks the line, carriage returns are dropped.
void TagTextToEditor(QTextEdit &editor, const QString &text);
// The editor's text as tag text: lines joined by CR LF, a tag wherever bold,
// italic or underline changes (in that order), styles still on at the end
// left open, and control characters and blanks at the end removed.
QString EditorToTagText(const QTextDocument &document);

class THintEditor : public QWidget {
    Q_OBJECT
public:
    explicit THintEditor(QWidget *parent = nullptr);

    QTextEdit *Editor;
    QWidget *ToolBar;
    QToolButton *btCut;
    QToolButton *btCopy;
    QToolButton *btPaste;
    QToolButton *btUndo;
    QToolButton *btBold;
    QToolButton *btItalic;
    QToolButton *btUnderline;

    void SetTagText(const QString &text);
    QString TagText() const;
    // Read-only without its buttons; the text takes their room.
    void SetReadOnly(bool readOnly);

private:
    void updateButtons();
    void followCaret();
    void toggle(QToolButton *button);
};
