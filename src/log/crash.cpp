// The crash handler: one record per fatal error, written to descriptor 2.
//
// Record: "<thread> panicked at <HH:MM:SS>: <description>\n<frames>\n", where
// each frame line reads "  <n>: <function>+0x<offset> in <object> [0x<address>]".
//
// Inside a signal handler nothing allocates: the record is formatted into a
// static buffer with the hand-written appenders below and sent with one
// write(2). backtrace() is primed at install time (its first call loads
// libgcc_s), the UTC offset is read then too (localtime_r is not signal-safe),
// and dladdr names the frames (exported names need -rdynamic, which the log
// library adds to every program that links it).

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include "log/log.h"
#include "log/log_internal.h"

namespace logging {
namespace internal {

std::mutex& stderr_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace internal

namespace {

constexpr int kMaxFrames = 64;
constexpr size_t kRecordBytes = 64 * 1024;
constexpr size_t kAltStackBytes = 64 * 1024;
constexpr size_t kThreadNameBytes = 16;  // what prctl(PR_GET_NAME) fills, NUL included

char g_record[kRecordBytes];
char g_alt_stack[kAltStackBytes];
char g_process_comm[kThreadNameBytes];
long g_utc_offset = 0;
// Set once a record is written: the abort() that follows a terminate or qFatal
// record must not write a second one from the SIGABRT handler.
std::atomic<bool> g_recorded{false};
// The thread that is writing a record; 0 when none.
std::atomic<pid_t> g_writer{0};

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Bounded appender into a caller's buffer; never allocates.
class Out {
public:
    Out(char* buf, size_t cap) : buf_(buf), cap_(cap) {}
    Out& str(const char* s) {
        while (s && *s && len_ < cap_)
            buf_[len_++] = *s++;
        return *this;
    }
    Out& chars(const char* s, size_t n) {
        for (size_t i = 0; i < n && len_ < cap_; ++i)
            buf_[len_++] = s[i];
        return *this;
    }
    Out& num(unsigned long v, unsigned base = 10, int min_digits = 1) {
        char tmp[32];
        int n = 0;
        do {
            unsigned d = static_cast<unsigned>(v % base);
            tmp[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            v /= base;
        } while (v != 0 && n < 32);
        while (n < min_digits && n < 32)
            tmp[n++] = '0';
        while (n > 0 && len_ < cap_)
            buf_[len_++] = tmp[--n];
        return *this;
    }
    Out& hex(uintptr_t v) { return str("0x").num(v, 16); }
    size_t size() const { return len_; }

private:
    char* buf_;
    size_t cap_;
    size_t len_ = 0;
};

pid_t current_tid() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

void append_thread_name(Out& out) {
    if (current_tid() == ::getpid()) {
        out.str("main");
        return;
    }
    char name[kThreadNameBytes] = {};
    // Threads without a name of their own inherit the process name.
    if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0 || name[0] == 0 ||
        std::strncmp(name, g_process_comm, kThreadNameBytes) == 0) {
        out.str("a thread");
    } else {
        out.str(name);
    }
}

void append_time(Out& out) {
    struct timespec ts {};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    long day_seconds = static_cast<long>((ts.tv_sec + g_utc_offset) % 86400);
    if (day_seconds < 0)
        day_seconds += 86400;
    out.num(static_cast<unsigned long>(day_seconds / 3600), 10, 2).str(":");
    out.num(static_cast<unsigned long>(day_seconds / 60 % 60), 10, 2).str(":");
    out.num(static_cast<unsigned long>(day_seconds % 60), 10, 2);
}

// One numbered line per frame. Demangling allocates, so only callers outside a
// signal handler ask for it.
void append_backtrace(Out& out, bool demangle) {
    void* frames[kMaxFrames];
    int n = ::backtrace(frames, kMaxFrames);
    for (int i = 0; i < n; ++i) {
        auto addr = reinterpret_cast<uintptr_t>(frames[i]);
        out.str("  ").num(static_cast<unsigned long>(i)).str(": ");
        Dl_info info{};
        bool known = ::dladdr(frames[i], &info) != 0;
        if (known && info.dli_sname) {
            char* pretty = nullptr;
            int status = -1;
            if (demangle)
                pretty = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            out.str(status == 0 && pretty ? pretty : info.dli_sname);
            std::free(pretty);
            out.str("+").hex(addr - reinterpret_cast<uintptr_t>(info.dli_saddr));
        } else {
            out.str("?");
        }
        if (known && info.dli_fname && *info.dli_fname) {
            out.str(" in ").str(info.dli_fname).str("+").hex(addr - reinterpret_cast<uintptr_t>(info.dli_fbase));
        }
        out.str(" [").hex(addr).str("]\n");
    }
}

// Formats and writes one record. Returns without writing when another record
// was already made (the abort after a terminate record).
void write_record(const char* description, const char* message, bool in_signal) {
    if (g_recorded.load())
        return;
    pid_t self = current_tid();
    pid_t expected = 0;
    while (!g_writer.compare_exchange_weak(expected, self)) {
        if (expected == self)
            return;  // crashed while writing our own record
        expected = 0;
        struct timespec pause {
            0, 10'000'000
        };
        ::nanosleep(&pause, nullptr);  // another thread's record; the process ends after it
        if (g_recorded.load())
            return;
    }
    Out out(g_record, sizeof g_record);
    append_thread_name(out);
    out.str(" panicked at ");
    append_time(out);
    out.str(": ").str(description);
    if (message && *message)
        out.str(":\n").str(message);
    out.str("\n");
    append_backtrace(out, !in_signal);
    out.str("\n");

    size_t left = out.size();
    const char* p = g_record;
    while (left > 0) {
        ssize_t w = ::write(STDERR_FILENO, p, left);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        p += w;
        left -= static_cast<size_t>(w);
    }
    g_recorded.store(true);
    g_writer.store(0);
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

void on_signal(int sig, siginfo_t* info, void*) {
    int saved_errno = errno;
    char description[96];
    Out d(description, sizeof description - 1);
    d.str("fatal signal ").str(signal_name(sig)).str(" (").num(static_cast<unsigned long>(sig)).str(")");
    if (sig != SIGABRT && info)
        d.str(" at address ").hex(reinterpret_cast<uintptr_t>(info->si_addr));
    description[d.size()] = 0;
    write_record(description, nullptr, true);
    errno = saved_errno;
    // SA_RESETHAND restored the default action; the raise is delivered when
    // this handler returns and ends the process the usual way (core dump).
    ::raise(sig);
}

[[noreturn]] void on_terminate() {
    std::string what = "no exception";
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            what = std::string("exception: ") + ex.what();
        } catch (...) {
            what = "exception of an unknown type";
        }
    }
    {
        std::lock_guard lock(internal::stderr_mutex());
        write_record("std::terminate called", what.c_str(), false);
    }
    std::abort();
}

void on_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const std::string message = qFormatLogMessage(type, context, text).toStdString();
    if (type != QtFatalMsg) {
        write_line(message);
        return;
    }
    std::string description = "fatal error";
    if (context.file) {
        description = std::string("panicked at ") + context.file + ":" + std::to_string(context.line) + ":0";
    }
    std::lock_guard lock(internal::stderr_mutex());
    write_record(description.c_str(), message.c_str(), false);
    // Qt aborts after the handler returns.
}

}  // namespace

void install_crash_handler() {
    void* prime[1];
    (void)::backtrace(prime, 1);
    (void)::prctl(PR_GET_NAME, g_process_comm, 0, 0, 0);
    time_t now = ::time(nullptr);
    struct tm tm {};
    if (::localtime_r(&now, &tm))
        g_utc_offset = tm.tm_gmtoff;

    stack_t ss{};
    ss.ss_sp = g_alt_stack;
    ss.ss_size = sizeof g_alt_stack;
    (void)::sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = &on_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        (void)::sigaction(sig, &sa, nullptr);

    std::set_terminate(&on_terminate);
    qInstallMessageHandler(&on_qt_message);
}

}  // namespace logging
