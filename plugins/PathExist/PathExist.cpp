// "FolderExist" and "FileExist" (this source built twice, with
// PATH_EXIST_FOLDER 1 and 0): a device is alive while its address names an
// existing folder, or an existing file, as this computer sees it (mounted
// shares included). Either separator may be used; the name must be a full
// path, since the program's working folder is nothing a user can rely on.
#include "PluginText.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

#ifndef PATH_EXIST_FOLDER
#error "build with PATH_EXIST_FOLDER 1 (folders) or 0 (files)"
#endif

namespace {

constexpr bool Folder = PATH_EXIST_FOLDER != 0;
constexpr const char *Kind = Folder ? "Folder" : "File";

} // namespace

extern "C" {

PROBE_API void GetTitle(char *buf)
{
    plugintext::Put(buf, Folder ? "Folder exists" : "File exists");
}

PROBE_API void GetDescription(char *buf)
{
    plugintext::Put(buf, Folder ? "The device is alive while the folder its address names exists "
                                  "(a full path, for example /srv/share/reports)."
                                : "The device is alive while the file its address names exists "
                                  "(a full path, for example /srv/share/queue/printer.lock).");
}

PROBE_API PROBE_BOOL PingAddress(const char *address, char *status, char *, int32_t)
{
    std::string path = address ? address : "";
    for (char &c : path) {
        if (c == '\\')
            c = '/';
    }
    if (path.empty() || path[0] != '/') {
        plugintext::PutStatus(status, "Not a full path");
        return 0;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            plugintext::PutStatus(status, std::string(Kind) + " not found");
        else
            plugintext::PutStatus(status, plugintext::ErrorText(err));
        return 0;
    }
    if (S_ISDIR(st.st_mode) != Folder) {
        plugintext::PutStatus(status, Folder ? "Not a folder" : "Not a file but a folder");
        return 0;
    }
    plugintext::PutStatus(status, std::string(Kind) + " exists");
    return 1;
}

} // extern "C"
