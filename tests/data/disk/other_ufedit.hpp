#pragma once
// Another ufedit on the board, as far as its mark goes: a read lock on the first byte of the board
// folder, on an open of the folder of its own (so it counts as another holder in this process too).
#include <fcntl.h>
#include <unistd.h>

#include <string>

struct OtherUfedit {
    int fd = -1;
    explicit OtherUfedit(const std::string& folder)
    {
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct flock mark {};
        mark.l_type = F_RDLCK;
        mark.l_whence = SEEK_SET;
        mark.l_len = 1;
        if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &mark) != 0) {
            close(fd);
            fd = -1;
        }
    }
    ~OtherUfedit()
    {
        if (fd >= 0) close(fd);
    }
    OtherUfedit(const OtherUfedit&) = delete;
    OtherUfedit& operator=(const OtherUfedit&) = delete;
};
