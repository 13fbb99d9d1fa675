#include "kit/process.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int enter_folder(const char* path) { return chdir(path) == 0 ? 0 : errno; }

std::string working_folder()
{
    char path[4096];
    return getcwd(path, sizeof path) != nullptr ? path : "";
}

bool stdout_is_stderr()
{
    struct stat out {
    }, err{};
    if (fstat(STDOUT_FILENO, &out) != 0 || fstat(STDERR_FILENO, &err) != 0) return false;
    return out.st_dev == err.st_dev && out.st_ino == err.st_ino && out.st_rdev == err.st_rdev;
}
