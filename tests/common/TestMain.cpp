// Every test executable runs inside one QApplication on the offscreen
// platform, so that widgets, fonts and timers work without a display.
#include <QApplication>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Some tests move the process into a network namespace of their own (a
// private network of ICMP hosts, loopback with other addresses). The next
// test of the same process starts back in the namespace the executable was
// started in, with the loopback addresses every other test uses.
class TNetworkNamespaceRestorer : public ::testing::EmptyTestEventListener {
public:
    TNetworkNamespaceRestorer() : original_(::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC)) {}
    ~TNetworkNamespaceRestorer() override
    {
        if (original_ >= 0)
            ::close(original_);
    }

    void OnTestEnd(const ::testing::TestInfo &) override
    {
        struct stat was {};
        struct stat now {};
        if (original_ < 0 || ::fstat(original_, &was) != 0 || ::stat("/proc/thread-self/ns/net", &now) != 0 ||
            (now.st_dev == was.st_dev && now.st_ino == was.st_ino))
            return;
        if (::setns(original_, CLONE_NEWNET) != 0)
            std::fprintf(stderr, "tests: cannot return to the starting network namespace: %s\n", std::strerror(errno));
    }

private:
    int original_;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Owned by gtest from here on.
    ::testing::UnitTest::GetInstance()->listeners().Append(new TNetworkNamespaceRestorer);
    return RUN_ALL_TESTS();
}
