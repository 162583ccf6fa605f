/*
 * Converts hint tag text to and from the formatted contents of a QTextEdit, and wraps that editor
 * with a toolbar. TagTextToEditor turns each tag into one control character and then inserts runs
 * of text, each in the style in effect since the last tag. EditorToTagText walks the document's
 * paragraphs and fragments and writes a tag wherever the style changes from the previous fragment.
 * THintEditor loads through the first function and reads back through the second. Editor signals
 * keep the toolbar in step with the selection, the clipboard, undo and the style at the caret.
 */
#include "HintEditorUnit.h"
#include "DebugUnit.h"

#include "MyStrUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Code points 1 to 6 stand in for the six tags, in the order of the tags array in TagTextToEditor,
// which picks each one as kBoldOn + i.
enum : char16_t { kBoldOn = 1, kBoldOff, kItalicOn, kItalicOff, kUnderlineOn, kUnderlineOff };

// Any weight above normal counts as bold, so a heavier weight such as DemiBold also checks the
// button and writes a <b> tag.
bool isBold(const QTextCharFormat &f) { return f.fontWeight() > QFont::Normal; }

// With no focus policy, clicking a button leaves keyboard focus and the selection in the editor.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

void TagTextToEditor(QTextEdit &editor, const QString &text)
{
    QString t = text;
    // Each tag becomes one character first, so the loop below handles it in one step: "a<b>c</b>"
    // becomes "a", 1, "c", 2. The match is case-sensitive, so "<B>" stays as literal text.
    const char *const tags[] = {"<b>", "</b>", "<i>", "</i>", "<u>", "</u>"};
    for (int i = 0; i < 6; ++i)
        t.replace(QLatin1String(tags[i]), QString(QChar(char16_t(kBoldOn + i))));
    editor.clear();
    QTextCursor cursor(editor.document());
    // The walk starts with plain text; every tag character changes only its own property of this
    // format.
    QTextCharFormat format;
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    cursor.setCharFormat(format);
    QString run;
    // Writes the text gathered so far in the format that was in effect before the next tag or line
    // break changes it.
    const auto flush = [&] {
        if (!run.isEmpty())
            cursor.insertText(run, format);
        run.clear();
    };
    for (const QChar c : t) {
        switch (c.unicode()) {
        case u'\n':
            flush();
            // The new paragraph also takes the current format, so an empty line keeps the style
            // that is on.
            cursor.insertBlock(QTextBlockFormat(), format);
            break;
        // Dropping CR turns the CR LF written by EditorToTagText back into one line break.
        case u'\r':
            break;
        case kBoldOn:
        case kBoldOff:
            flush();
            format.setFontWeight(c.unicode() == kBoldOn ? QFont::Bold : QFont::Normal);
            break;
        case kItalicOn:
        case kItalicOff:
            flush();
            format.setFontItalic(c.unicode() == kItalicOn);
            break;
        case kUnderlineOn:
        case kUnderlineOff:
            flush();
            format.setFontUnderline(c.unicode() == kUnderlineOn);
            break;
        default:
            run += c;
        }
    }
    flush();
    // After loading, undo cannot go back to the cleared or earlier text.
    editor.document()->clearUndoRedoStacks();
    editor.moveCursor(QTextCursor::Start);
}

QString EditorToTagText(const QTextDocument &document)
{
    QString out;
    // Every style starts off and a tag is written only when a fragment's style differs. Styles
    // still on at the end stay open: fragments "a" plain, "b" bold and "c" bold italic give
    // "a<b>b<i>c".
    bool bold = false, italic = false, underline = false;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // CR LF goes between paragraphs, never after the last one.
        if (block != document.begin())
            out += QStringLiteral("\r\n");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat f = fragment.charFormat();
            // The checks run bold, then italic, then underline, so tags are not nested. A bold
            // italic fragment followed by a plain one gives "<b><i>x</b></i>".
            if (isBold(f) != bold) {
                bold = !bold;
                out += bold ? QStringLiteral("<b>") : QStringLiteral("</b>");
            }
            if (f.fontItalic() != italic) {
                italic = !italic;
                out += italic ? QStringLiteral("<i>") : QStringLiteral("</i>");
            }
            if (f.fontUnderline() != underline) {
                underline = !underline;
                out += underline ? QStringLiteral("<u>") : QStringLiteral("</u>");
            }
            // The editor's own separators inside a paragraph are line breaks.
            QString text = fragment.text();
            text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
            text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
            out += text;
        }
    }
    return TrimRightCtl(out);
}

THintEditor::THintEditor(QWidget *parent) : QWidget(parent)
{
    Editor = new QTextEdit(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    // Without wrapping, the editor shows only the hint's own line breaks.
    Editor->setLineWrapMode(QTextEdit::NoWrap);
    // Only bold, italic and underline survive in a hint: pasted text comes
    // in plain.
    Editor->setAcceptRichText(false);
    // Tab moves to the next control instead of typing a tab into the hint.
    Editor->setTabChangesFocus(true);

    ToolBar = new QWidget(this);
    btCut = toolButton(ToolBar, "btCut", QStringLiteral("Cut"));
    btCopy = toolButton(ToolBar, "btCopy", QStringLiteral("Copy"));
    btPaste = toolButton(ToolBar, "btPaste", QStringLiteral("Paste"));
    btUndo = toolButton(ToolBar, "btUndo", QStringLiteral("Undo"));
    btBold = toolButton(ToolBar, "btBold", QStringLiteral("B"));
    btItalic = toolButton(ToolBar, "btItalic", QStringLiteral("I"));
    btUnderline = toolButton(ToolBar, "btUnderline", QStringLiteral("U"));
    btBold->setToolTip(QStringLiteral("Bold"));
    btItalic->setToolTip(QStringLiteral("Italic"));
    btUnderline->setToolTip(QStringLiteral("Underline"));
    // Each style button shows its letter in its own style.
    QFont f = btBold->font();
    f.setBold(true);
    btBold->setFont(f);
    f = btItalic->font();
    f.setItalic(true);
    btItalic->setFont(f);
    f = btUnderline->font();
    f.setUnderline(true);
    btUnderline->setFont(f);
    // Checkable, so followCaret can show whether the style is on at the caret.
    for (QToolButton *b : {btBold, btItalic, btUnderline}) {
        b->setCheckable(true);
        b->setMinimumWidth(24);
    }
    auto *bar = new QHBoxLayout(ToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    for (QToolButton *b : {btCut, btCopy, btPaste, btUndo})
        bar->addWidget(b);
    bar->addSpacing(10);
    for (QToolButton *b : {btBold, btItalic, btUnderline})
        bar->addWidget(b);
    bar->addStretch(1);

    auto *all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(2);
    all->addWidget(ToolBar);
    all->addWidget(Editor, 1);

    connect(btCut, &QToolButton::clicked, Editor, &QTextEdit::cut);
    connect(btCopy, &QToolButton::clicked, Editor, &QTextEdit::copy);
    connect(btPaste, &QToolButton::clicked, Editor, &QTextEdit::paste);
    connect(btUndo, &QToolButton::clicked, Editor, &QTextEdit::undo);
    // On a checkable button, clicked comes after the check state has flipped, so toggle reads the
    // new state.
    connect(btBold, &QToolButton::clicked, this, [this] { toggle(btBold); });
    connect(btItalic, &QToolButton::clicked, this, [this] { toggle(btItalic); });
    connect(btUnderline, &QToolButton::clicked, this, [this] { toggle(btUnderline); });
    // These signals are what can change which of Cut, Copy, Paste and Undo are usable.
    connect(Editor, &QTextEdit::copyAvailable, this, &THintEditor::updateButtons);
    connect(Editor, &QTextEdit::undoAvailable, this, &THintEditor::updateButtons);
    connect(Editor, &QTextEdit::currentCharFormatChanged, this, &THintEditor::followCaret);
    connect(Editor, &QTextEdit::cursorPositionChanged, this, &THintEditor::followCaret);
    // Paste depends on what the clipboard holds, so a change there also refreshes the buttons.
    if (QClipboard *clipboard = QApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &THintEditor::updateButtons);
    // Sets the buttons for the empty editor before any text is loaded.
    updateButtons();
    followCaret();
}

void THintEditor::SetTagText(const QString &text)
{
    TagTextToEditor(*Editor, text);
    // Loading clears the undo history and moves the caret, so the buttons are set again.
    updateButtons();
    followCaret();
}

QString THintEditor::TagText() const
{
    return EditorToTagText(*Editor->document());
}

void THintEditor::SetReadOnly(bool readOnly)
{
    Editor->setReadOnly(readOnly);
    // With the toolbar hidden, the editor's stretch in the layout gives it the freed room.
    ToolBar->setVisible(!readOnly);
}

void THintEditor::updateButtons()
{
    const TTraceSuspension quiet;
    const bool selection = Editor->textCursor().hasSelection();
    const bool writable = !Editor->isReadOnly();
    btCut->setEnabled(writable && selection);
    // Copy stays usable in a read-only editor; Cut, Paste and Undo do not.
    btCopy->setEnabled(selection);
    btPaste->setEnabled(writable && Editor->canPaste());
    btUndo->setEnabled(writable && Editor->document()->isUndoAvailable());
}

void THintEditor::followCaret()
{
    const TTraceSuspension quiet;
    const QTextCharFormat f = Editor->currentCharFormat();
    btBold->setChecked(isBold(f));
    btItalic->setChecked(f.fontItalic());
    btUnderline->setChecked(f.fontUnderline());
    // A caret move can also change the selection, so the clipboard buttons are refreshed too.
    updateButtons();
}

void THintEditor::toggle(QToolButton *button)
{
    // Only the one property set here is merged, so the other two styles of the text stay as they
    // are.
    QTextCharFormat f;
    const bool on = button->isChecked();
    if (button == btBold)
        f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    else if (button == btItalic)
        f.setFontItalic(on);
    else
        f.setFontUnderline(on);
    // The selection, or what is typed next at the caret.
    Editor->mergeCurrentCharFormat(f);
    // Puts typing back into the editor, so text typed next takes the new style.
    Editor->setFocus();
}
