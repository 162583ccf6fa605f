/*
 * Launches programs and opens documents without a shell. Targets are normalised by documentTarget
 * and handed to xdg-open through startOpener. On the main thread, startOpener keeps the QProcess
 * as a child of the application and reports a nonzero exit through a callback; elsewhere it falls
 * back to an unwatched detached start. TExecuteThread objects are built on the main thread and
 * wait a short random delay. Each then resolves its program, starts it or opens the command as a
 * document, reports failures and deletes itself. The launch hooks run around each launch.
 */
#include "ExecuteUnit.h"

#include "FmtUnit.h"
#include "GuardTexts.h"
#include "LanguageUnit.h"
#include "Join.h"
#include "SysUnit.h"
#include "UiHost.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>

TJoin<void()> BeforeLaunchHook{"ExecuteUnit::BeforeLaunchHook", TJoinBy::Core};
TJoin<void()> AfterLaunchHook{"ExecuteUnit::AfterLaunchHook", TJoinBy::Core};

namespace {

void callHook(bool before)
{
    // A join with nothing installed yields an empty function, so the call is skipped.
    if (const auto hook = (before ? BeforeLaunchHook : AfterLaunchHook).Function())
        hook();
}

// "scheme:" of a URL; one letter is a drive ("C:\...") and not a scheme.
bool hasScheme(const QString &target)
{
    // At least one more scheme character must follow the first letter before ":". So "C:\x" fails,
    // while "mailto:x" and "http:x" match.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]+:"));
    return re.match(target).hasMatch();
}

bool startDetached(const QString &program, const QStringList &args, const QString &workDir, QString &error)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(workDir);
    // Standard input reads the null device, so the started program never waits on ours.
    p.setStandardInputFile(QProcess::nullDevice());
    if (p.startDetached())
        return true;
    error = LaunchFailure(program, p.errorString());
    return false;
}

// Where xdg-open is asked to open the target, and from which folder.
struct DocTarget {
    QString target;
    QString workDir;
};

DocTarget documentTarget(const QString &expanded)
{
    QString t = expanded.trimmed();
    if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        return {QStringLiteral("http://") + t, ProgramFolder()};
    if (hasScheme(t))
        return {t, ProgramFolder()};
    // A local name; made absolute so that it never reads as an option of
    // the opener and resolves against the program folder.
    t = ExpandProgramPath(t);
    const QString dir = QFileInfo(t).absolutePath();
    // The working folder is the file's own folder when that exists, otherwise the program folder.
    return {t, QFileInfo(dir).isDir() ? dir : ProgramFolder()};
}

// A program named without a folder is looked for in the program folder,
// then on PATH; one with a folder is taken under the program folder.
QString resolveProgram(const QString &command)
{
    const QString c = command.trimmed();
    // Either separator counts as a folder part.
    if (c.contains(QLatin1Char('/')) || c.contains(QLatin1Char('\\')))
        return ExpandProgramPath(c);
    // A copy in the program folder wins over PATH, so a program placed there under a system
    // program's name is the one run.
    const QString local = ProgramFolder() + c;
    if (QFileInfo(local).isFile())
        return local;
    const QString found = QStandardPaths::findExecutable(c);
    // A name found nowhere is returned as typed, so the start fails later and LaunchFailure
    // explains it.
    return found.isEmpty() ? c : found;
}

QString commandFolder(const QString &command, const QString &program)
{
    const QString c = command.trimmed();
    if (c.contains(QLatin1Char('/')) || c.contains(QLatin1Char('\\')))
        return QFileInfo(program).absolutePath();
    // A bare name runs from the program folder even when it was found on PATH.
    return ProgramFolder();
}

} // namespace

QString ResolveProgram(const QString &command)
{
    return resolveProgram(command);
}

QString ProgramNotFoundText(const QString &program)
{
    return Fmt(WorkerMsg("ProgramNotFound"), program, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

QString LaunchFailure(const QString &program, const QString &systemText)
{
    // A name containing "/" is checked on disk. A bare name is looked up on PATH.
    const bool found = program.contains(QLatin1Char('/')) ? QFileInfo::exists(program)
                                                          : !QStandardPaths::findExecutable(program).isEmpty();
    if (!found)
        return ProgramNotFoundText(program);
    return Fmt(WorkerMsg("ProgramNotStarted"), program, systemText);
}

bool IsURL(const QString &text)
{
    for (const char *p : {"http:", "shttp:", "www."})
        if (text.startsWith(QLatin1String(p), Qt::CaseInsensitive))
            return true;
    return false;
}

bool IsEMail(const QString &text)
{
    const int at = text.indexOf(QLatin1Char('@'));
    if (at < 0 || text.indexOf(QLatin1Char('@'), at + 1) >= 0 || text.indexOf(QLatin1Char('.'), at + 1) < 0)
        return false;
    // Every character, not only the part after "@", must be in the ASCII set, so any accented
    // letter fails.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-'
                        || u == '.' || u == '_' || u == '@';
        if (!ok)
            return false;
    }
    return true;
}

bool IsPlainHostName(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        // ":" is refused, so an IPv6 literal such as "::1" is not a plain host name.
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-'
                        || u == '.' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

QString ExpandEnvVars(const QString &text)
{
    QString out = text;
    int from = 0;
    for (;;) {
        const int open = out.indexOf(QLatin1Char('%'), from);
        if (open < 0)
            break;
        const int close = out.indexOf(QLatin1Char('%'), open + 1);
        // A "%" with no closing one ends the scan, and the rest stays as written.
        if (close < 0)
            break;
        const QString name = out.mid(open + 1, close - open - 1);
        const QByteArray key = name.toLocal8Bit();
        if (!name.isEmpty() && qEnvironmentVariableIsSet(key.constData())) {
            const QString value = qEnvironmentVariable(key.constData());
            // With HOME set to "/h", "%HOME%/x" becomes "/h/x". Scanning resumes after the
            // inserted value, which is never expanded itself.
            out.replace(open, close - open + 1, value);
            from = open + int(value.size());
        } else {
            // In "100% of %X%", " of " is not a set variable. The scan resumes at the "%" before
            // X, so "%X%" is still expanded.
            from = close; // the closing "%" may open the next name
        }
    }
    return out;
}

QStringList SplitCommandArgs(const QString &text)
{
    QStringList args;
    QString cur;
    bool inArg = false;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            // A quote marks an argument even with nothing inside, so `""` gives one empty
            // argument.
            inArg = true;
            // Inside quotes a doubled quote adds one literal quote: `"x""y"` gives x"y.
            if (quoted && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                cur += c;
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && (c == QLatin1Char(' ') || c == QLatin1Char('\t'))) {
            if (inArg)
                args << cur;
            cur.clear();
            inArg = false;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg)
        args << cur;
    return args;
}

QString OpenerFailureText(int status)
{
    // The opener's documented codes.
    switch (status) {
    case 1:
        return Msg(QStringLiteral("OpenerBadCommandLine"));
    case 2:
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    case 3:
        return Msg(QStringLiteral("OpenerNoProgram"));
    case 4:
        return Msg(QStringLiteral("OpenerProgramFailed"));
    default:
        // Any other status appears as a number in the OpenerFailed text.
        return Fmt(Msg(QStringLiteral("OpenerFailed")), status);
    }
}

using TFailureReport = std::function<void(const QString &)>;

// The opener finds out whether anything can open the target only after we
// let go of it: it is watched, and a failure it ends with goes to failed
// (on the main thread). Its output goes nowhere: a program it starts keeps
// no pipe to us, and it never stops with us either, since only the opener
// itself is ended when this process closes first.
static bool startOpener(const QString &program, const QStringList &args, const QString &workDir, QString &error,
                        const TFailureReport &failed)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application, or off its thread, no event loop can watch the opener. It is started
    // detached, and a later failure is never reported.
    if (!app || QThread::currentThread() != app->thread())
        return startDetached(program, args, workDir, error);
    // Parented to the application so it lives on after the caller returns; the finished handler
    // frees it.
    auto *opener = new QProcess(app);
    opener->setProgram(program);
    opener->setArguments(args);
    opener->setWorkingDirectory(workDir);
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(opener, &QProcess::finished, opener, [opener, failed](int status, QProcess::ExitStatus how) {
        // A crash of the opener or a zero status reports nothing. So does any status while the
        // program closes.
        if (how == QProcess::NormalExit && status != 0 && failed && !IsClosing())
            failed(OpenerFailureText(status));
        opener->deleteLater();
    });
    opener->start();
    // This blocks the calling main thread for up to ten seconds while the opener starts.
    if (opener->waitForStarted(10000))
        return true;
    error = LaunchFailure(program, opener->errorString());
    // Deleted at once: it never started, so no finished signal will free it.
    delete opener;
    return false;
}

static bool startOpener(const DocTarget &d, QString &error, const TFailureReport &failed)
{
    // The target is passed as one argument and is never split.
    return startOpener(QStringLiteral("xdg-open"), {d.target}, d.workDir, error, failed);
}

void RunReportingFailure(const QString &program, const QStringList &args, const TExitExplainer &explain)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The hooks bracket only the start, not the program's whole run.
    callHook(true);
    auto *p = new QProcess(app);
    p->setProgram(program);
    p->setArguments(args);
    p->setWorkingDirectory(ProgramFolder());
    p->setStandardInputFile(QProcess::nullDevice());
    // Standard error is left as a pipe so the finished handler can read what the program wrote
    // there.
    p->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(p, &QProcess::finished, p, [p, explain](int status, QProcess::ExitStatus how) {
        if ((how != QProcess::NormalExit || status != 0) && !IsClosing()) {
            // The text is chosen in order: explain's text for a normal exit, then the program's
            // trimmed standard error, then the generic ProgramFailed text with its name and
            // status. A crash skips explain, since its status carries no meaning.
            QString text = how == QProcess::NormalExit && explain ? explain(status) : QString();
            if (text.isEmpty())
                text = QString::fromLocal8Bit(p->readAllStandardError()).trimmed();
            if (text.isEmpty())
                text = Fmt(Msg(QStringLiteral("ProgramFailed")), DisplayFileName(p->program()), status);
            ShowError(text);
        }
        p->deleteLater();
    });
    p->start();
    // If the process never starts, it is deleted at once and the launch error is shown, unless the
    // program is closing.
    if (!p->waitForStarted(10000)) {
        const QString error = LaunchFailure(program, p->errorString());
        delete p;
        if (!IsClosing())
            ShowError(error);
    }
    callHook(false);
}

// The target as it is: any expansion has been done by the caller.
static bool openDocument(const QString &target, QString &error, const TFailureReport &failed)
{
    const DocTarget d = documentTarget(target);
    // A missing local file is known before the opener is asked.
    if (!hasScheme(d.target) && !QFileInfo::exists(d.target)) {
        error = QString::fromLocal8Bit(std::strerror(ENOENT));
        return false;
    }
    return startOpener(d, error, failed);
}

static bool openShowingErrors(const QString &target, const QString &shown, bool showErrors)
{
    // Each error, whether immediate or from the opener later, is followed by a line with the
    // target in quotes as the caller gave it. For OpenDocument that is the text before expansion.
    const auto show = [shown](const QString &error) {
        ShowError(error + QStringLiteral("\r\n\"") + DisplayFileName(shown) + QLatin1Char('"'));
    };
    QString error;
    // Without showErrors the callback is empty, and the opener's finished handler tests it before
    // calling.
    if (openDocument(target, error, showErrors ? TFailureReport(show) : TFailureReport()))
        return true;
    if (showErrors && !error.isEmpty())
        show(error);
    return false;
}

bool OpenDocument(const QString &target, bool showErrors)
{
    return openShowingErrors(ExpandEnvVars(target), target, showErrors);
}

bool OpenURL(const QString &url, bool showErrors)
{
    return openShowingErrors(url, url, showErrors);
}

bool OpenWithHandler(const QString &file, const QString &)
{
    QString error;
    // The extension is ignored and nothing is shown; only the result tells whether the opener
    // started.
    return openDocument(ExpandEnvVars(file), error, {});
}

void ViewTextFile(const QString &file)
{
    // The path is made program-relative first. OpenDocument then also expands "%NAME%" in it.
    OpenDocument(ExpandProgramPath(file), true);
}

void PleaseWait(bool show)
{
    if (show)
        UiHost().BeginWait(GuardText("PleaseWait"));
    else
        UiHost().EndWait();
}

// ---- TExecuteThread ----

TExecuteThread::TExecuteThread(const QString &command, const QStringList &args, bool withParams)
    : Command(command), Params(args), withParams_(withParams)
{
    // bounded(100) yields 0 to 99, giving a delay of 50 to 149 ms. With this as the context, the
    // timer does not fire once the object is gone.
    const int delay = 50 + int(QRandomGenerator::global()->bounded(100));
    QTimer::singleShot(delay, this, &TExecuteThread::execute);
}

void TExecuteThread::Create(const QString &command, const QString &params)
{
    // Expanded before splitting, so a variable's value with blanks is split
    // like text the user typed; the arguments themselves are never expanded
    // again.
    const QStringList args = SplitCommandArgs(ExpandEnvVars(params));
    // Parameters that are only blanks count as none and take the no-parameter path. `""` counts as
    // parameters and yields one empty argument.
    post(ExpandEnvVars(command), args, !params.trimmed().isEmpty());
}

void TExecuteThread::Create(const QString &command, const QStringList &args)
{
    // An empty list takes the no-parameter path, as blank text does.
    post(ExpandEnvVars(command), args, !args.isEmpty());
}

void TExecuteThread::CreateAsGiven(const QString &command, const QStringList &args)
{
    post(command, args, !args.isEmpty());
}

void TExecuteThread::post(const QString &command, const QStringList &args, bool withParams)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // The texts are copied into the lambda, so the object can be built later on the main thread.
    // It has no parent and frees itself in execute.
    auto make = [command, args, withParams] { new TExecuteThread(command, args, withParams); };
    if (QThread::currentThread() == app->thread())
        make();
    else
        QMetaObject::invokeMethod(app, make, Qt::QueuedConnection);
}

void TExecuteThread::execute()
{
    callHook(true);
    QString error;
    const QString program = resolveProgram(Command);
    if (withParams_) {
        // The desktop's opener named as the program is watched as when a
        // document is opened: what it then cannot open is reported too.
        const bool opener = QFileInfo(program).fileName() == QLatin1String("xdg-open");
        // The first argument names the target in error texts; value(0) gives an empty string when
        // there is none.
        const QString shown = Params.value(0);
        const TFailureReport failed = [shown](const QString &text) {
            ShowError(text + QStringLiteral("\r\n\"") + DisplayFileName(shown) + QLatin1Char('"'));
        };
        // Only the opener is watched for a later failure. Any other program is started detached,
        // in the folder commandFolder picks.
        const bool ok = opener ? startOpener(program, Params, commandFolder(Command, program), error, failed)
                               : startDetached(program, Params, commandFolder(Command, program), error);
        if (!ok)
            reportError(error);
    } else {
        const QFileInfo fi(program);
        // The opener's own failure comes later, when this launch is gone.
        const bool ok = fi.isFile() && fi.isExecutable()
                            ? startDetached(program, {}, commandFolder(Command, program), error)
                            : openDocument(Command, error, [](const QString &text) { ShowError(text); });
        if (!ok)
            reportError(error);
    }
    callHook(false);
    // Freed through the event loop after the launch, whether it succeeded or not.
    deleteLater();
}

void TExecuteThread::reportError(const QString &text)
{
    // The text is stored even when it is empty or the program is closing, but shown only
    // otherwise.
    ErrorText = text;
    if (!ErrorText.isEmpty() && !IsClosing())
        ShowError(ErrorText);
}
