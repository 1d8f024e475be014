// The benchmark suite: docview measured side by side with less, wc, cat and
// a plain read loop on this machine, in the same run, as medians over
// repeated runs with their spread, and each target checked against them.
// Usage: bench DOCVIEW WORKDIR RESULTS.md [PART]; docview-mkdoc is taken
// from DOCVIEW's directory. `bench --read-loop FILE` is the read loop;
// `bench --answer FILE` the floor under a key's answer. Instructions per
// key come from the processor's counters, or from callgrind where there
// are none.
#include <fcntl.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "viewer/document.hpp"
#include "viewer/document_format.hpp"
#include "viewer/line_scan.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;

const std::string kDocumentName(viewer::DocumentFileName);

double Milliseconds(Clock::duration d) {
    return duration<double, std::milli>(d).count();
}

struct Stats {
    double median = 0;
    double low = 0;   // 10th percentile
    double high = 0;  // 90th percentile
};

Stats StatsOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
    };
    return {at(0.5), at(0.1), at(0.9)};
}

double Mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values) {
        sum += v;
    }
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

std::string Format(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Spread(const Stats& s, int decimals) {
    return Format(s.median, decimals) + " (" + Format(s.low, decimals) + "–" +
           Format(s.high, decimals) + ")";
}

double CpuMilliseconds(const rusage& usage) {
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The time the process has run on a processor, in microseconds: the
// scheduler's own account (the first field of /proc/PID/schedstat, in
// nanoseconds), exact to the nanosecond while the process waits.
double CpuMicroseconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns / 1e3;
}

// Every program measured runs on one processor and the bench on another,
// so that programs compared side by side share the same caches, clock and
// neighbours: unpinned, two runs of the same program measured in turns
// differed by a tenth or more, pinned by two hundredths. The processors are
// the last two the bench may use (one, when it may use only one).
struct Processors {
    int programs = -1;
    int bench = -1;
};

Processors ChooseProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    Processors chosen;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return chosen;
    }
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
        if (!CPU_ISSET(cpu, &allowed)) {
            continue;
        }
        if (chosen.programs < 0) {
            chosen.programs = cpu;
        } else {
            chosen.bench = cpu;
            break;
        }
    }
    if (chosen.bench < 0) {
        chosen.bench = chosen.programs;
    }
    return chosen;
}

const Processors kProcessors = ChooseProcessors();

void PinTo(int cpu) {
    if (cpu < 0) {
        return;
    }
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

// Instructions a program ran, in user space and in the kernel apart; the
// kernel's are not known (negative) where only callgrind counts them.
struct Instructions {
    double user = 0;
    double kernel = -1;
};

double Total(const Instructions& i) {
    return i.user + std::max(i.kernel, 0.0);
}

// How a program's instructions are counted: not at all, by the processor's
// own counters (perf_event_open), or by running it under callgrind where
// the machine gives no counters (a virtual machine without them, say).
enum class Counting { kNone, kPerf, kCallgrind };

// One of the processor's instruction counters on a process: user space or
// the kernel.
int OpenInstructionCounter(pid_t pid, bool kernel) {
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_HARDWARE;
    attr.config = PERF_COUNT_HW_INSTRUCTIONS;
    attr.exclude_user = kernel ? 1 : 0;
    attr.exclude_kernel = kernel ? 0 : 1;
    attr.exclude_hv = 1;
    return static_cast<int>(syscall(SYS_perf_event_open, &attr, pid, -1, -1, 0UL));
}

double ReadCounter(int fd) {
    std::uint64_t count = 0;
    if (fd < 0 || read(fd, &count, sizeof count) != sizeof count) {
        return -1;
    }
    return static_cast<double>(count);
}

// The processor's counters when this machine lets the bench have them,
// else callgrind's.
Counting ChooseCounting() {
    int fd = OpenInstructionCounter(0, false);
    if (fd < 0) {
        return Counting::kCallgrind;
    }
    close(fd);
    return Counting::kPerf;
}

const Counting kCounting = ChooseCounting();

// Under callgrind a program writes what it ran since the last such dump
// each time it is about to wait for input (before each call of the
// functions that docview, less and the floor wait in), so a key's
// instructions are those dumped from its press until the program waits
// again. The dumps go to a directory of the program's own.
const std::vector<std::string> kWaitFunctions = {"poll", "__poll", "read", "__read", "__libc_read"};

std::vector<std::string> UnderCallgrind(const std::vector<std::string>& argv,
                                        const std::string& dumps) {
    std::vector<std::string> wrapped = {
        "/usr/bin/valgrind",   "--tool=callgrind",   "--dump-line=no",
        "--dump-instr=no",     "--compress-pos=yes", "--callgrind-out-file=" + dumps + "/cg",
        "--log-file=/dev/null"};
    for (const std::string& function : kWaitFunctions) {
        wrapped.push_back("--dump-before=" + function);
    }
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

// The instructions of one dump: its "summary:" line.
double DumpedInstructions(const std::string& path) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("summary:", 0) == 0) {
            return std::stod(line.substr(8));
        }
    }
    return 0;
}

// The state letter of /proc/PID/stat: S while the process waits.
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : '?';
}

// A program running in an 80 x 25 pseudo-terminal of its own.
class Terminal {
  public:
    Terminal(const std::vector<std::string>& program, const std::vector<std::string>& env,
             const std::string& dir, Counting counting = Counting::kNone)
        : counting_(counting) {
        std::vector<std::string> argv = program;
        if (counting_ == Counting::kCallgrind) {
            std::string dumps =
                (std::filesystem::temp_directory_path() / "bench-cg-XXXXXX").string();
            dumps_ = mkdtemp(dumps.data()) != nullptr ? dumps : "";
            argv = UnderCallgrind(program, dumps_);
        }
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(master_);
        unlockpt(master_);
        std::string slave = ptsname(master_);
        winsize size{};
        size.ws_row = 25;
        size.ws_col = 80;
        ioctl(master_, TIOCSWINSZ, &size);
        pid_ = fork();
        if (pid_ == 0) {
            PinTo(kProcessors.programs);
            setsid();
            int tty = open(slave.c_str(), O_RDWR);
            dup2(tty, 0);
            dup2(tty, 1);
            dup2(tty, 2);
            close(master_);
            if (chdir(dir.c_str()) != 0) {
                _exit(126);
            }
            std::vector<char*> args, vars;
            for (const auto& a : argv) {
                args.push_back(const_cast<char*>(a.c_str()));
            }
            for (const auto& e : env) {
                vars.push_back(const_cast<char*>(e.c_str()));
            }
            args.push_back(nullptr);
            vars.push_back(nullptr);
            execve(args[0], args.data(), vars.data());
            _exit(127);
        }
        started_ = Clock::now();
        if (counting_ == Counting::kPerf) {
            user_counter_ = OpenInstructionCounter(pid_, false);
            kernel_counter_ = OpenInstructionCounter(pid_, true);
        }
    }
    ~Terminal() {
        if (pid_ > 0) {  // never kill(-1): that would signal every process
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
        for (int fd : {user_counter_, kernel_counter_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (!dumps_.empty()) {
            std::filesystem::remove_all(dumps_);
        }
    }

    // The instructions the program has run so far (under callgrind: up to
    // its last wait for input).
    Instructions Counted() {
        if (counting_ == Counting::kPerf) {
            return {ReadCounter(user_counter_), ReadCounter(kernel_counter_)};
        }
        for (; counting_ == Counting::kCallgrind && parts_ < Dumps(); ++parts_) {
            dumped_ += DumpedInstructions(DumpPath(parts_ + 1));
        }
        return {dumped_, -1};
    }

    // Reads the answer to a key: until the output has been quiet for
    // `quiet_ms`, or under callgrind until the program waits again.
    std::pair<std::size_t, Clock::time_point> Answer(int quiet_ms) {
        if (counting_ != Counting::kCallgrind) {
            return Burst(quiet_ms);
        }
        std::size_t bytes = Settle();
        return {bytes, Clock::now()};
    }

    // Under callgrind, which runs a program many times slower, waits until
    // it waits for input again (it has dumped more since the last time, and
    // sleeps with no further dump): what it answered is then whole.
    // Gives the bytes it read meanwhile.
    std::size_t Settle() {
        if (counting_ != Counting::kCallgrind) {
            return 0;
        }
        std::size_t bytes = 0;
        auto give_up = Clock::now() + std::chrono::seconds(30);
        std::size_t seen = 0;
        int quiet = 0;
        while (quiet < 3 && Clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            bytes += Burst(0).first;
            std::size_t dumps = Dumps();
            bool waiting = dumps > settled_ && ProcessState(pid_) == 'S';
            quiet = waiting && dumps == seen ? quiet + 1 : 0;
            seen = dumps;
        }
        settled_ = seen;
        return bytes;
    }

    // Reads until the output has been quiet for `quiet_ms`: the bytes and
    // the time of the last one.
    std::pair<std::size_t, Clock::time_point> Burst(int quiet_ms = 30) {
        std::size_t bytes = 0;
        Clock::time_point last = Clock::now();
        pollfd input{master_, POLLIN, 0};
        while (poll(&input, 1, quiet_ms) > 0) {
            char buffer[65536];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            last = Clock::now();
            bytes += static_cast<std::size_t>(n);
            seen_.append(buffer, static_cast<std::size_t>(n));
            if (seen_.size() > 4096) {
                seen_.erase(0, seen_.size() - 64);
            }
            keypad_ = keypad_ || seen_.find("\x1b[?1h") != std::string::npos;
        }
        return {bytes, last};
    }

    // A key as the terminal sends it: cursor keys in their application form
    // once the program has asked for that.
    void Press(std::string key) {
        if (keypad_ && key.size() == 3 && key[1] == '[' && std::strchr("ABCDHF", key[2])) {
            key[1] = 'O';
        }
        [[maybe_unused]] ssize_t n = write(master_, key.data(), key.size());
    }

    pid_t Pid() const { return pid_; }
    Clock::time_point Started() const { return started_; }
    // Waits for the program's end: its status, and its CPU time.
    int Wait(double* cpu_ms = nullptr) {
        int status = 0;
        rusage usage{};
        wait4(pid_, &status, 0, &usage);
        pid_ = -1;
        if (cpu_ms != nullptr) {
            *cpu_ms = CpuMilliseconds(usage);
        }
        return status;
    }

  private:
    std::string DumpPath(std::size_t part) const { return dumps_ + "/cg." + std::to_string(part); }
    std::size_t Dumps() const {
        std::size_t count = parts_;
        while (std::filesystem::exists(DumpPath(count + 1))) {
            ++count;
        }
        return count;
    }

    Counting counting_;
    int master_;
    pid_t pid_;
    Clock::time_point started_;
    std::string seen_;
    bool keypad_ = false;
    int user_counter_ = -1;
    int kernel_counter_ = -1;
    std::string dumps_;        // under callgrind: where its dumps go
    std::size_t parts_ = 0;    // the dumps added up so far
    std::size_t settled_ = 0;  // the dumps when it last waited
    double dumped_ = 0;
};

std::string ProcField(pid_t pid, const std::string& file, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) == 0) {
            return line.substr(key.size());
        }
    }
    return "";
}

long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        }
        if (i == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

// 1000 lines of 79 characters, each a little different.
std::string ThousandLines() {
    std::string text;
    const std::string words = "the quick brown fox jumps over the lazy dog and keeps running ";
    for (int n = 1; n <= 1000; ++n) {
        std::string line = "line " + std::to_string(n) + ": ";
        while (line.size() < 79) {
            line += words[static_cast<std::size_t>(n * 7 + static_cast<int>(line.size())) %
                          words.size()];
        }
        text += line + "\r\n";
    }
    return text;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// About 1 GiB of 78-character lines with CR LF ends.
void WriteBigDocument(const std::string& path) {
    if (std::ifstream(path).good()) {
        return;
    }
    std::string block;
    for (int i = 0; i < 13107; ++i) {
        std::string line = std::to_string(i) + " ";
        line.resize(78, 'x');
        block += line + "\r\n";
    }
    std::ofstream out(path, std::ios::binary);
    for (long written = 0; written < (1L << 30); written += static_cast<long>(block.size())) {
        out << block;
    }
}

// A command's run: from its start to its end, and the processor time it
// took (user and system).
struct RunTime {
    double ms = 0;
    double cpu_ms = 0;
};

RunTime TimeCommand(const std::vector<std::string>& argv, const std::string& dir) {
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        PinTo(kProcessors.programs);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    rusage usage{};
    wait4(pid, nullptr, 0, &usage);
    return {Milliseconds(Clock::now() - start), CpuMilliseconds(usage)};
}

RunTime TimeInTerminal(const std::vector<std::string>& argv, const std::string& dir,
                       const std::vector<std::string>& env) {
    Terminal terminal(argv, env, dir);
    terminal.Burst(2000);
    auto start = terminal.Started();
    RunTime run;
    terminal.Wait(&run.cpu_ms);
    run.ms = Milliseconds(Clock::now() - start);
    return run;
}

// A target of the issue the figures answer: what, the measured ratio, its
// bound, and whether it is met.
struct Target {
    std::string what;
    double measured;
    double bound;
};

struct Report {
    std::ostringstream table;
    std::vector<Target> targets;
    void Row(const std::vector<std::string>& cells) {
        table << "|";
        for (const auto& c : cells) {
            table << " " << c << " |";
        }
        table << "\n";
    }
    void Check(const std::string& what, double measured, double bound) {
        targets.push_back({what, measured, bound});
    }
};

// less keeps no history file of the bench's runs.
const std::vector<std::string> kUtf8Env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8",
                                           "LESSHISTFILE=-"};

// The read loop the count is held against: the count's piece size, into a
// page-aligned buffer, every byte of the file, nothing else done.
int ReadLoop(const char* path) {
    int fd = open(path, O_RDONLY);
    void* buffer = std::aligned_alloc(4096, viewer::kCountReadSize);
    if (fd < 0 || buffer == nullptr) {
        return 1;
    }
    while (read(fd, buffer, viewer::kCountReadSize) > 0) {
    }
    return 0;
}

// The floor under every key's answer: what any program pays that waits
// for a key, opens the document again, reads it from its first byte to the
// end of the page shown and looks at every one of those bytes for the line
// ends and the Ctrl-Z (as the viewer's page load must), and writes its
// answer. A key here is two numbers: the size of the answer to write, and
// where the page ends in the document; nothing else is done. The read is
// one call, into a page-aligned buffer; the look is the viewer's own scan,
// in the widest vectors this processor has.
int Answer(const char* path) {
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    struct stat document {};
    if (stat(path, &document) != 0) {
        return 1;
    }
    const auto room = static_cast<std::size_t>(document.st_size) + 1;
    void* buffer = std::aligned_alloc(4096, (room + 4095) / 4096 * 4096);
    const std::string answer(std::size_t{1} << 16, 'x');
    int fd = -1;
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        poll(&input, 1, -1);
        std::array<char, 64> key{};
        ssize_t n = read(STDIN_FILENO, key.data(), key.size() - 1);
        if (n <= 0 || buffer == nullptr) {
            return 0;
        }
        char* rest = nullptr;
        std::size_t size =
            std::min<std::size_t>(std::strtoul(key.data(), &rest, 10), answer.size());
        std::size_t page_end = std::min<std::size_t>(std::strtoul(rest, nullptr, 10), room);
        if (fd >= 0) {
            close(fd);
        }
        fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat status {};
        ssize_t got = fd < 0 || fstat(fd, &status) != 0 ? -1 : read(fd, buffer, page_end);
        if (got < 0) {
            return 1;
        }
        // The scan's findings are not needed: the floor only pays for them.
        viewer::ScanStretch(static_cast<const char*>(buffer), static_cast<std::size_t>(got));
        [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, answer.data(), size);
    }
}

struct Timings {
    std::vector<double> ms, cpu_ms;
    void Add(const RunTime& run) {
        ms.push_back(run.ms);
        cpu_ms.push_back(run.cpu_ms);
    }
};

void CountPass(Report& report, const std::string& docview, const std::string& self,
               const std::string& dir) {
    std::string big = dir + "/big";
    WriteBigDocument(big + "/" + kDocumentName);
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands = {
        {"docview", {docview}},
        {"read loop, page-aligned 256 KiB pieces", {self, "--read-loop", kDocumentName}},
        {"wc -l", {"wc", "-l", kDocumentName}},
        {"cat > /dev/null", {"cat", kDocumentName}},
    };
    std::vector<Timings> timings(commands.size());
    TimeCommand({"cat", kDocumentName}, big);  // warm the page cache
    for (int run = 0; run < 11; ++run) {
        timings[0].Add(TimeInTerminal(commands[0].second, big, kUtf8Env));
        for (std::size_t c = 1; c < commands.size(); ++c) {
            timings[c].Add(TimeCommand(commands[c].second, big));
        }
    }
    std::vector<Stats> ms, cpu;
    for (const Timings& t : timings) {
        ms.push_back(StatsOf(t.ms));
        cpu.push_back(StatsOf(t.cpu_ms));
    }
    report.table << "\n### Count pass: 1 GiB, CR LF lines (refused as too long)\n\n";
    report.Row({"command", "ms, median (p10–p90)", "CPU ms, median (p10–p90)", "docview ÷ it (ms)",
                "docview ÷ it (CPU)"});
    report.Row({"---", "---", "---", "---", "---"});
    for (std::size_t c = 0; c < commands.size(); ++c) {
        report.Row({commands[c].first, Spread(ms[c], 0), Spread(cpu[c], 0),
                    Format(ms[0].median / ms[c].median, 2),
                    Format(cpu[0].median / cpu[c].median, 2)});
    }
    // Held to CPU time, which the machine's other work disturbs less than
    // the time to the end.
    report.Check("count of 1 GiB ÷ the page-aligned read loop (CPU)", cpu[0].median / cpu[1].median,
                 1.2);
    report.Check("count of 1 GiB ÷ wc -l (CPU)", cpu[0].median / cpu[2].median, 0.7);
}

// The file system a directory is on, by name where it is a common one.
std::string FileSystemOf(const std::string& dir) {
    struct statfs fs {};
    if (statfs(dir.c_str(), &fs) != 0) {
        return "unknown";
    }
    const std::vector<std::pair<unsigned long, std::string>> names = {{0xEF53, "ext4"},
                                                                      {0x01021994, "tmpfs"},
                                                                      {0x58465342, "xfs"},
                                                                      {0x9123683E, "btrfs"},
                                                                      {0x794C7630, "overlay"}};
    for (const auto& [magic, name] : names) {
        if (static_cast<unsigned long>(fs.f_type) == magic) {
            return name;
        }
    }
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(fs.f_type));
    return hex;
}

// Drops the file's pages from the page cache, as for a file not read
// lately; for a sparse file these are mostly the NUL pages a reader of its
// holes made.
void DropFromCache(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        fdatasync(fd);
        posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    }
}

// A 10 GiB document, nearly all of it a hole: `before` at its start, then
// the hole, then `after`. Kept from one run to the next.
void WriteSparse(const std::string& path, const std::string& before, const std::string& after) {
    if (std::ifstream(path).good()) {
        return;
    }
    std::ofstream out(path, std::ios::binary);
    out << before;
    out.seekp(std::streamoff{10} << 30);
    out << after;
}

// Lines "line 1" to "line `count`" (and `tail` after each), CR LF ends.
std::string Lines(int count, const std::string& tail = "") {
    std::string lines;
    for (int i = 1; i <= count; ++i) {
        lines += "line " + std::to_string(i) + tail + "\r\n";
    }
    return lines;
}

// A sparse document is refused by stepping over its hole; cat reads the
// hole's 10 GiB of NUL bytes. Both with the file's pages dropped from the
// cache first, and then with the cache as cat leaves it.
void SparsePass(Report& report, const std::string& docview, const std::string& dir) {
    std::string sparse = dir + "/sparse";
    std::filesystem::create_directories(sparse);
    std::string path = sparse + "/" + kDocumentName;
    // 1000 lines, the hole, 1001 lines more.
    WriteSparse(path, Lines(1000), Lines(1000) + "line 2001\r\n");
    Timings viewer[2], cat[2];
    // cat takes seconds; docview, a few milliseconds, runs three times as
    // often.
    constexpr int kCatRuns = 3, kViewerRunsPerCat = 3;
    for (int cache = 0; cache < 2; ++cache) {
        for (int run = 0; run < kCatRuns; ++run) {
            for (int i = 0; i < kViewerRunsPerCat; ++i) {
                if (cache == 0) {
                    DropFromCache(path);
                }
                viewer[cache].Add(TimeInTerminal({docview}, sparse, kUtf8Env));
            }
            if (cache == 0) {
                DropFromCache(path);
            }
            cat[cache].Add(TimeCommand({"cat", kDocumentName}, sparse));
        }
    }
    DropFromCache(path);  // 10 GiB of NUL pages, of no use to anyone
    report.table << "\n### A sparse document: 10 GiB, 2001 lines, nearly all a hole (refused), on "
                 << FileSystemOf(sparse) << "\n\n";
    report.Row({"command", "page cache", "ms, median (p10–p90)", "CPU ms, median (p10–p90)",
                "docview ÷ cat (ms)", "docview ÷ cat (CPU)"});
    report.Row({"---", "---", "---", "---", "---", "---"});
    const char* caches[] = {"the file's pages dropped", "as cat leaves it"};
    for (int cache = 0; cache < 2; ++cache) {
        Stats v = StatsOf(viewer[cache].ms), c = StatsOf(cat[cache].ms);
        Stats v_cpu = StatsOf(viewer[cache].cpu_ms), c_cpu = StatsOf(cat[cache].cpu_ms);
        report.Row({"docview", caches[cache], Spread(v, 1), Spread(v_cpu, 1), "1.00", "1.00"});
        report.Row({"cat > /dev/null", caches[cache], Spread(c, 0), Spread(c_cpu, 0),
                    Format(v.median / c.median, 4), Format(v_cpu.median / c_cpu.median, 4)});
        report.Check(std::string("refusing the sparse 10 GiB document ÷ cat (CPU; ") +
                         caches[cache] + ", " + FileSystemOf(sparse) + ")",
                     v_cpu.median / c_cpu.median, 0.01);
    }
}

struct KeyResult {
    std::vector<double> bytes, ms, cpu_us;
    std::vector<Instructions> instructions;
};

// How long the output must stay quiet for an answer to be taken as whole.
constexpr int kAnswerQuietMs = 20;

// Presses the key and measures the answer: its bytes, the time from the
// key's write to the answer's last byte, and the processor time the
// program took for it.
void MeasureKey(Terminal& t, const std::string& key, KeyResult& result) {
    double cpu = CpuMicroseconds(t.Pid());
    Instructions before = t.Counted();
    auto start = Clock::now();
    t.Press(key);
    auto [bytes, last] = t.Answer(kAnswerQuietMs);
    result.cpu_us.push_back(CpuMicroseconds(t.Pid()) - cpu);
    Instructions after = t.Counted();
    result.instructions.push_back(
        {after.user - before.user, after.kernel < 0 ? -1 : after.kernel - before.kernel});
    result.bytes.push_back(static_cast<double>(bytes));
    result.ms.push_back(bytes ? Milliseconds(last - start) : 0.0);
}

const std::string kDown = "\x1b[B", kUp = "\x1b[A", kPageDown = "\x1b[6~", kPageUp = "\x1b[5~",
                  kHome = "\x1b[H", kEnd = "\x1b[F";

// A sparse document of 500 lines viewed key by key, beside the same lines
// without the hole: every page load steps over the hole instead of reading
// it.
void SparseViewing(Report& report, const std::string& docview, const std::string& dir) {
    std::string sparse = dir + "/sparse-500", plain = dir + "/plain-500";
    std::filesystem::create_directories(sparse);
    std::filesystem::create_directories(plain);
    // 250 lines, the hole, 250 lines more.
    std::string half = Lines(250, " of a sparse document");
    WriteSparse(sparse + "/" + kDocumentName, half, half);
    WriteFile(plain + "/" + kDocumentName, half + half);
    const std::vector<std::pair<std::string, std::string>> keys = {{"End", kEnd},
                                                                   {"Up", kUp},
                                                                   {"Down", kDown},
                                                                   {"Page Up", kPageUp},
                                                                   {"Page Down", kPageDown},
                                                                   {"Home", kHome}};
    std::vector<KeyResult> results[2];
    const std::string dirs[2] = {sparse, plain};
    for (int d = 0; d < 2; ++d) {
        results[d].resize(keys.size());
        Terminal viewer({docview}, kUtf8Env, dirs[d]);
        viewer.Burst(2000);
        for (int round = 0; round < 50; ++round) {
            for (std::size_t k = 0; k < keys.size(); ++k) {
                MeasureKey(viewer, keys[k].second, results[d][k]);
            }
        }
    }
    report.table << "\n### A sparse document: 10 GiB, 500 lines, nearly all a hole (viewed), "
                    "beside the same lines without the hole\n\n";
    report.Row({"key", "sparse: ms to the answer's last byte, median (p10–p90)",
                "sparse: CPU µs per key (mean)", "no hole: ms, median (p10–p90)",
                "no hole: CPU µs per key (mean)"});
    report.Row({"---", "---", "---", "---", "---"});
    double slowest = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        Stats sparse_ms = StatsOf(results[0][k].ms);
        slowest = std::max(slowest, sparse_ms.median);
        report.Row({keys[k].first, Spread(sparse_ms, 3), Format(Mean(results[0][k].cpu_us), 0),
                    Spread(StatsOf(results[1][k].ms), 3), Format(Mean(results[1][k].cpu_us), 0)});
    }
    report.Check("slowest key on the sparse 500-line document, ms (median)", slowest, 2.0);
}

// Lines in a document: its CRs.
int LinesIn(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\r'));
}

// What the keys of one document and one colour mode measured, by case.
struct KeyRow {
    std::string name;
    double bytes[2];   // docview, less: mean per press
    double cpu_us[2];  // mean per press: the run time over all presses, divided
    double cpu_median_us[2];
    double floor_us;               // the floor's, mean per press
    Instructions instructions[2];  // docview, less: mean per press
    Instructions floor_instructions;
    // docview's own work: its instructions beyond the floor's.
    double AboveTheFloor() const { return Total(instructions[0]) - Total(floor_instructions); }
};

constexpr int kPresses = 200;
// The text rows each program shows: docview's page, and less's screen but
// for its prompt line.
constexpr int kViewerRows = 21, kPagerRows = 24;
constexpr int kViewerPageStep = 20;
// Where a case starts: a top line, or the last page, or one line above it.
constexpr int kAtTheEnd = 0, kAboveTheEnd = -1;

// A key measured again and again: from where it starts, either pressed on
// and on (through a stretch of the document, going back to the start
// every `stretch` presses), or with `back` pressed after each.
struct KeyCase {
    std::string name, key, back;
    int top;          // docview's top line at the start, or kAtTheEnd, kAboveTheEnd
    int pager_shift;  // less's top line is docview's plus this
    int stretch;      // presses before going back to the start; 0: never
};

// The cases on a document of `lines` lines. The one-line moves run through
// the middle of the document, the two programs placed so that each press
// brings the same line into view in both; the page keys run through it,
// stopping short of its end.
std::vector<KeyCase> KeyCases(int lines) {
    const int down_from = std::max(1, (lines - kViewerRows - kPresses) / 2);
    const int pages = std::max(1, (lines - kPagerRows - 1) / kPagerRows);
    return {
        {"Down, mid-document", kDown, "", down_from, kViewerRows - kPagerRows, 0},
        {"Up, mid-document", kUp, "", down_from + kPresses, 0, 0},
        {"Page Down, mid-document", kPageDown, "", 1, 0, pages},
        {"Page Up, mid-document", kPageUp, "", kAtTheEnd, 0, pages},
        {"End, from the top", kEnd, kHome, 1, 0, 0},
        {"Home, from the end", kHome, kEnd, kAtTheEnd, 0, 0},
        {"Up, at the end", kUp, kDown, kAtTheEnd, 0, 0},
        {"Down, back to the end", kDown, kUp, kAboveTheEnd, 0, 0},
    };
}

// Where each page the viewer can show ends in the document, by its top
// line from 1: just past the line end (CR, or CR LF) of its last line, or
// at the document's end. This is what the floor reads.
std::vector<std::size_t> PageEnds(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::size_t> line_ends;  // line_ends[k]: past line k + 1's end
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            line_ends.push_back(i + 1 < bytes.size() && bytes[i + 1] == '\n' ? i + 2 : i + 1);
        }
    }
    std::vector<std::size_t> ends(line_ends.size() + 1);
    for (std::size_t top = 1; top < ends.size(); ++top) {
        std::size_t last = top - 1 + kViewerRows;
        ends[top] = last <= line_ends.size() ? line_ends[last - 1] : bytes.size();
    }
    return ends;
}

// The viewer's top line after a key, as its navigation moves it: a line or
// a page step, or to an end, and always kept within the document.
int TopAfter(int top, const std::string& key, int lines) {
    const int last_page = std::max(1, lines - (kViewerRows - 1));
    if (key == kDown || key == kUp) {
        top += key == kDown ? 1 : -1;
    } else if (key == kPageDown || key == kPageUp) {
        top += key == kPageDown ? kViewerPageStep : -kViewerPageStep;
    } else if (key == kHome || key == kEnd) {
        top = key == kHome ? 1 : last_page;
    }
    return std::clamp(top, 1, last_page);
}

// What one case measured: docview's and less's presses, and the floor's.
struct CaseResults {
    KeyResult programs[2];
    KeyResult floor;
};

// The case run once, the three programs side by side, their instructions
// counted as `counting` says.
CaseResults RunCase(const KeyCase& c, Counting counting, const std::string& docview,
                    const std::string& self, const std::string& dir,
                    const std::vector<std::string>& env) {
    // Both programs run side by side and take turns, one key each, so
    // that the machine's noise falls on both alike.
    Terminal viewer({docview}, env, dir, counting);
    Terminal pager({"/usr/bin/less", kDocumentName}, env, dir, counting);
    Terminal floor({self, "--answer", kDocumentName}, env, dir, counting);
    std::array<Terminal*, 2> terminals = {&viewer, &pager};
    // The viewer's top line, followed key by key, says where the floor's
    // read ends.
    const std::vector<std::size_t> page_ends = PageEnds(dir + "/" + kDocumentName);
    const int lines = static_cast<int>(page_ends.size()) - 1;
    int top = 1;
    auto follow = [&](const Terminal& t, const std::string& key) {
        if (&t == &viewer) {
            top = TopAfter(top, key, lines);
        }
    };
    auto go = [&](Terminal& t, const std::string& key, int times) {
        for (int i = 0; i < times; ++i) {
            t.Press(key);
            t.Answer(10);
            follow(t, key);
        }
    };
    // To where the case starts: docview by its keys, less by its own
    // command for a line number.
    auto place = [&](std::size_t program) {
        Terminal& t = *terminals[program];
        if (c.top <= kAtTheEnd) {
            go(t, kEnd, 1);
            go(t, kUp, c.top == kAboveTheEnd ? 1 : 0);
            return;
        }
        go(t, kHome, 1);
        if (program == 1) {
            go(t, std::to_string(std::max(1, c.top + c.pager_shift)) + "g", 1);
        } else {
            go(t, kPageDown, (c.top - 1) / kViewerPageStep);
            go(t, kDown, (c.top - 1) % kViewerPageStep);
        }
    };
    CaseResults results;
    for (Terminal* t : {&viewer, &pager, &floor}) {
        t->Burst(300);
        t->Settle();
    }
    for (std::size_t program = 0; program < terminals.size(); ++program) {
        place(program);
    }
    std::string floor_key;
    for (int press = 0; press < kPresses; ++press) {
        for (std::size_t program = 0; program < terminals.size(); ++program) {
            if (c.stretch > 0 && press > 0 && press % c.stretch == 0) {
                place(program);
            }
            MeasureKey(*terminals[program], c.key, results.programs[program]);
            follow(*terminals[program], c.key);
            // The floor reads up to the end of the page docview shows
            // after the key, and answers with as many bytes as it did.
            if (program == 0) {
                floor_key = std::to_string(static_cast<long>(results.programs[0].bytes.back())) +
                            " " + std::to_string(page_ends[static_cast<std::size_t>(top)]);
            }
            if (!c.back.empty()) {
                go(*terminals[program], c.back, 1);
            }
        }
        MeasureKey(floor, floor_key, results.floor);
    }
    return results;
}

// The mean of the presses' instructions, user and kernel apart.
Instructions MeanInstructions(const std::vector<Instructions>& presses) {
    std::vector<double> user, kernel;
    for (const Instructions& i : presses) {
        user.push_back(i.user);
        kernel.push_back(i.kernel);
    }
    bool kernel_known = std::none_of(kernel.begin(), kernel.end(), [](double k) { return k < 0; });
    return {Mean(user), kernel_known ? Mean(kernel) : -1};
}

// Instructions in thousands: user space, and "+" the kernel's where known.
std::string FormatInstructions(const Instructions& i) {
    std::string text = Format(i.user / 1e3, 1) + "K";
    return i.kernel < 0 ? text : text + " + " + Format(i.kernel / 1e3, 1) + "K";
}

std::vector<KeyRow> Keys(Report& report, const std::string& docview, const std::string& self,
                         const std::string& dir, const std::string& title, const std::string& mode,
                         const std::vector<std::string>& env) {
    const int lines = LinesIn(dir + "/" + kDocumentName);
    report.table << "\n### Keys, " << title << ", " << mode << "\n\n";
    report.Row({"key", "docview bytes (mean)", "less bytes (mean)", "bytes ratio",
                "docview CPU µs per key, mean (median)", "less CPU µs per key, mean (median)",
                "CPU ratio, of means (of medians)", "floor CPU µs per key (mean)",
                "floor ÷ less's CPU", "docview above the floor, µs", "docview instructions per key",
                "less instructions per key", "floor instructions per key",
                "docview above the floor, instructions"});
    report.Row({"---", "---", "---", "---", "---", "---", "---", "---", "---", "---", "---", "---",
                "---", "---"});
    std::vector<KeyRow> rows;
    for (const KeyCase& c : KeyCases(lines)) {
        // The processor's counters count alongside the CPU time; callgrind,
        // which slows a program many times, in a run of its own.
        bool perf = kCounting == Counting::kPerf;
        CaseResults timed =
            RunCase(c, perf ? Counting::kPerf : Counting::kNone, docview, self, dir, env);
        CaseResults counted = perf ? CaseResults{} : RunCase(c, kCounting, docview, self, dir, env);
        const CaseResults& by_count = perf ? timed : counted;
        const KeyResult* results = timed.programs;
        // Bytes are the mean over every press, the first one (which may set
        // a scroll region) counted too.
        KeyRow row{c.name,
                   {Mean(results[0].bytes), Mean(results[1].bytes)},
                   {Mean(results[0].cpu_us), Mean(results[1].cpu_us)},
                   {StatsOf(results[0].cpu_us).median, StatsOf(results[1].cpu_us).median},
                   Mean(timed.floor.cpu_us),
                   {MeanInstructions(by_count.programs[0].instructions),
                    MeanInstructions(by_count.programs[1].instructions)},
                   MeanInstructions(by_count.floor.instructions)};
        rows.push_back(row);
        auto cpu = [&](int program) {
            return Format(row.cpu_us[program], 0) + " (" + Format(row.cpu_median_us[program], 0) +
                   ")";
        };
        report.Row(
            {c.name, Format(row.bytes[0], 1), Format(row.bytes[1], 1),
             Format(row.bytes[0] / row.bytes[1], 2), cpu(0), cpu(1),
             Format(row.cpu_us[0] / row.cpu_us[1], 2) + " (" +
                 Format(row.cpu_median_us[0] / row.cpu_median_us[1], 2) + ")",
             Format(row.floor_us, 0), Format(row.floor_us / row.cpu_us[1], 2),
             Format(row.cpu_us[0] - row.floor_us, 0), FormatInstructions(row.instructions[0]),
             FormatInstructions(row.instructions[1]), FormatInstructions(row.floor_instructions),
             Format(row.AboveTheFloor() / 1e3, 1) + "K"});
    }
    return rows;
}

// The most a key's own work may take above the floor, in instructions: a
// one-line move, and a page key (Page Up and Down, End, Home). With that, a
// one-line move takes no more processor time than less's, and a page key
// 0.4 of it.
constexpr double kOneLineOwnWork = 15000, kPageOwnWork = 35000;
constexpr double kOneLineCpuRatio = 1.0, kPageCpuRatio = 0.4;

// The targets on the keys, in the locale users have: the bytes of the
// one-line moves on the real text against less's, their CPU and the page
// keys' against less's, and every key's own work above the floor. The
// bytes of the moves at the end are no target: the end mark and the arrow
// each need their own colour, and at the end the two programs bring
// different lines into view (less's screen is three lines taller).
void CheckKeys(Report& report, const std::vector<KeyRow>& rows, const std::string& document,
               const std::string& mode, bool real_text, bool truecolour) {
    for (const KeyRow& row : rows) {
        double bytes = row.bytes[0] / row.bytes[1], cpu = row.cpu_us[0] / row.cpu_us[1];
        std::string where = " (" + document + ", " + mode + ")";
        bool one_line = row.name.rfind("Up,", 0) == 0 || row.name.rfind("Down,", 0) == 0;
        bool mid_document = row.name.find("mid-document") != std::string::npos;
        bool page = row.name.rfind("Page", 0) == 0;
        if (real_text && one_line && mid_document) {
            report.Check(row.name + ", bytes ÷ less's" + where, bytes, truecolour ? 1.15 : 1.05);
        }
        if (one_line && mid_document) {
            report.Check(row.name + ", CPU ÷ less's" + where, cpu, kOneLineCpuRatio);
        }
        if (page) {
            report.Check(row.name + ", CPU ÷ less's" + where, cpu, kPageCpuRatio);
        }
        report.Check(row.name + ", own work above the floor, instructions" + where,
                     row.AboveTheFloor(), one_line ? kOneLineOwnWork : kPageOwnWork);
    }
}

// The real text: the GPL-3 as docview-mkdoc makes it into the document.
bool MakeRealText(const std::string& mkdoc, const std::string& dir) {
    const std::string text = "/usr/share/common-licenses/GPL-3";
    if (!std::ifstream(text).good()) {
        return false;
    }
    std::filesystem::create_directories(dir);
    pid_t pid = fork();
    if (pid == 0) {
        execl(mkdoc.c_str(), mkdoc.c_str(), "-C", dir.c_str(), "--force", text.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void AllKeys(Report& report, const std::string& docview, const std::string& self,
             const std::string& small, const std::string& real) {
    struct Document {
        std::string dir, title, name;
        bool real_text;
    };
    std::vector<Document> documents = {
        {small, "synthetic document (1000 lines of 79 characters)", "synthetic", false}};
    if (!real.empty()) {
        documents.push_back(
            {real, "real text (the GPL-3, 674 lines, made by docview-mkdoc)", "GPL-3", true});
    }
    struct Mode {
        std::string name;
        std::vector<std::string> env;
        bool truecolour;
    };
    const std::vector<Mode> modes = {
        {"TERM=xterm-256color COLORTERM=truecolor",
         {"TERM=xterm-256color", "COLORTERM=truecolor", "LESSHISTFILE=-"},
         true},
        {"TERM=xterm-256color", {"TERM=xterm-256color", "LESSHISTFILE=-"}, false}};
    // The locale users have, in which the targets are judged, then the C
    // locale, where docview shows its glyphs in 7-bit characters.
    struct Locale {
        std::string variable;
        bool judged;
    };
    const std::vector<Locale> locales = {{"LC_ALL=C.UTF-8", true}, {"LC_ALL=C", false}};
    for (const Locale& locale : locales) {
        for (const Document& d : documents) {
            for (const Mode& m : modes) {
                std::vector<std::string> env = m.env;
                env.push_back(locale.variable);
                std::vector<KeyRow> rows = Keys(report, docview, self, d.dir, d.title,
                                                locale.variable + " " + m.name, env);
                if (locale.judged) {
                    CheckKeys(report, rows, d.name, m.truecolour ? "24-bit" : "256 colours",
                              d.real_text, m.truecolour);
                }
            }
        }
    }
}

void StartAndMemory(Report& report, const std::string& docview, const std::string& dir) {
    std::vector<double> times[2], memory[2];
    for (int run = 0; run < 15; ++run) {
        for (int program = 0; program < 2; ++program) {
            std::vector<std::string> argv =
                program == 0 ? std::vector<std::string>{docview}
                             : std::vector<std::string>{"/usr/bin/less", kDocumentName};
            Terminal t(argv, kUtf8Env, dir);
            auto [bytes, last] = t.Burst(200);
            times[program].push_back(Milliseconds(last - t.Started()));
            std::string hwm = ProcField(t.Pid(), "status", "VmHWM:");
            if (hwm.empty()) {
                std::fprintf(stderr, "no VmHWM for %s (%zu bytes shown)\n", argv[0].c_str(), bytes);
                continue;
            }
            memory[program].push_back(std::stod(hwm) / 1024.0);
        }
    }
    Stats vt = StatsOf(times[0]), lt = StatsOf(times[1]);
    Stats vm = StatsOf(memory[0]), lm = StatsOf(memory[1]);
    report.table << "\n### Start to the first complete screen, and peak memory\n\n";
    report.Row({"", "docview", "less", "ratio"});
    report.Row({"---", "---", "---", "---"});
    report.Row(
        {"first screen, ms", Spread(vt, 2), Spread(lt, 2), Format(vt.median / lt.median, 2)});
    report.Row({"peak resident (VmHWM), MiB", Spread(vm, 2), Spread(lm, 2),
                Format(vm.median / lm.median, 2)});
}

void IdleAndBanner(Report& report, const std::string& docview, const std::string& dir) {
    long idle_ticks = 0;
    {
        Terminal t({docview}, kUtf8Env, dir);
        t.Burst(300);
        long before = CpuTicks(t.Pid());
        std::this_thread::sleep_for(std::chrono::seconds(5));
        idle_ticks = CpuTicks(t.Pid()) - before;
    }
    std::vector<double> banner;
    for (int run = 0; run < 5; ++run) {
        Terminal t({docview}, kUtf8Env, dir);
        t.Burst(300);
        auto start = Clock::now();
        t.Press("\x1b");
        t.Wait();
        banner.push_back(Milliseconds(Clock::now() - start) - 50.0);  // the lone Escape's 50 ms
    }
    Stats b = StatsOf(banner);
    const double expected = 2 * 79 * 13 + 1000;
    report.table << "\n### Idle and the closing banner\n\n";
    report.Row({"", "measured", "target"});
    report.Row({"---", "---", "---"});
    report.Row({"CPU while waiting 5 s for a key", std::to_string(idle_ticks) + " clock ticks",
                "0 clock ticks"});
    report.Row({"closing banner, ms", Spread(b, 1),
                Format(expected, 0) + " ms ± 1% (measured " +
                    Format(100.0 * (b.median - expected) / expected, 2) + "%)"});
}

// An escape sequence that never ends (ESC [ then only digits), fed in 4 KiB
// pieces to the idle viewer: the key decoder drops it as junk as it comes,
// so the CPU time per megabyte stays the same at 1, 4 and 10 MB (linear)
// and the peak memory stays what the viewer had before it. Down after the
// junk's final byte is answered.
void EndlessSequence(Report& report, const std::string& docview, const std::string& dir) {
    auto cpu_ms = [](pid_t pid) { return CpuMicroseconds(pid) / 1e3; };
    auto hwm_mib = [](pid_t pid) {
        std::string kib = ProcField(pid, "status", "VmHWM:");
        return kib.empty() ? 0.0 : std::stod(kib) / 1024.0;
    };
    report.table << "\n### An escape sequence that never ends, fed in 4 KiB pieces\n\n";
    report.Row({"fed, MB", "viewer CPU, ms", "CPU per MB, ms", "peak resident before, MiB",
                "after, MiB", "Down answered after it"});
    report.Row({"---", "---", "---", "---", "---", "---"});
    const std::string piece(4096, '7');
    for (int megabytes : {1, 4, 10}) {
        Terminal t({docview}, {"TERM=xterm-256color", "LC_ALL=C.UTF-8"}, dir);
        t.Burst(300);
        double hwm_before = hwm_mib(t.Pid());
        double cpu_before = cpu_ms(t.Pid());
        t.Press("\x1b[");
        for (std::size_t sent = 0;
             sent < (std::size_t{1} << 20) * static_cast<std::size_t>(megabytes);
             sent += piece.size()) {
            t.Press(piece);
        }
        t.Press("A\x1b[B");  // the junk's final byte, then Down
        auto [answer, last] = t.Burst(300);
        double cpu = cpu_ms(t.Pid()) - cpu_before;
        report.Row({std::to_string(megabytes), Format(cpu, 1), Format(cpu / megabytes, 2),
                    Format(hwm_before, 2), Format(hwm_mib(t.Pid()), 2), answer > 0 ? "yes" : "no"});
    }
}

// How the instructions per key were counted, for the results.
std::string InstructionsNote() {
    if (kCounting == Counting::kPerf) {
        return "Instructions per key are the processor's own counts (perf_event_open) over the "
               "same presses, user space + kernel; they do not move with the machine's load, "
               "as CPU time does, so the targets on a key's own work are judged on them.";
    }
    return "Instructions per key are counted by callgrind, in a second run of each case with "
           "the same presses, because this machine gives no processor counters (`perf stat -e "
           "instructions` is not supported here): user space only, the kernel's not known. "
           "They do not move with the machine's load, as CPU time does, so the targets on a "
           "key's own work are judged on them; the floor's kernel work (the reopening and the "
           "read) is what docview pays in the kernel too.";
}

std::string Today() {
    std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
    return text;
}

// The first line of a file, or of /proc/cpuinfo's "model name".
std::string FirstLine(const std::string& path, const std::string& key = "") {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (key.empty()) {
            return line;
        }
        if (line.rfind(key, 0) == 0) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "";
}

// The three load averages of /proc/loadavg.
std::string LoadAverage() {
    std::istringstream fields(FirstLine("/proc/loadavg"));
    std::string one, five, fifteen;
    fields >> one >> five >> fifteen;
    return one + " / " + five + " / " + fifteen;
}

void WriteTargets(std::ostream& out, const std::vector<Target>& targets) {
    if (targets.empty()) {
        return;
    }
    out << "\n### Targets\n\n| target | measured | bound | met |\n| --- | --- | --- | --- |\n";
    int met = 0;
    for (const Target& t : targets) {
        bool ok = t.measured <= t.bound;
        met += ok ? 1 : 0;
        int decimals = t.bound < 0.1 ? 4 : t.bound >= 1000 ? 0 : 2;
        out << "| " << t.what << " | " << Format(t.measured, decimals) << " | ≤ "
            << Format(t.bound, decimals) << " | " << (ok ? "yes" : "**no**") << " |\n";
    }
    out << "\n" << met << " of " << targets.size() << " targets met.\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--read-loop") {
        return ReadLoop(argv[2]);
    }
    if (argc == 3 && std::string(argv[1]) == "--answer") {
        return Answer(argv[2]);
    }
    if (argc != 4 && argc != 5) {
        std::fprintf(
            stderr,
            "usage: bench DOCVIEW WORKDIR RESULTS.md [keys|start|idle|count|junk|sparse]\n");
        return 2;
    }
    std::string only = argc == 5 ? argv[4] : "";
    auto wanted = [&](const std::string& part) {
        bool yes = only.empty() || only == part;
        if (yes) {
            std::fprintf(stderr, "bench: %s\n", part.c_str());
        }
        return yes;
    };
    std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::filesystem::path docview_path = std::filesystem::absolute(argv[1]);
    std::string docview = docview_path.string();
    std::string mkdoc = (docview_path.parent_path() / "docview-mkdoc").string();
    std::string work = std::filesystem::absolute(argv[2]).string();
    std::string results = argv[3];
    std::string small = work + "/small";
    std::filesystem::create_directories(small);
    std::filesystem::create_directories(work + "/big");
    WriteFile(small + "/" + kDocumentName, ThousandLines());
    PinTo(kProcessors.bench);
    std::string load_before = LoadAverage();
    auto started = Clock::now();

    Report report;
    if (wanted("keys")) {
        std::string real = work + "/gpl-3";
        bool made = MakeRealText(mkdoc, real);
        if (!made) {
            std::fprintf(stderr, "bench: no real text (GPL-3 or docview-mkdoc missing)\n");
        }
        AllKeys(report, docview, self, small, made ? real : "");
    }
    if (wanted("start")) {
        StartAndMemory(report, docview, small);
    }
    if (wanted("idle")) {
        IdleAndBanner(report, docview, small);
    }
    if (wanted("count")) {
        CountPass(report, docview, self, work);
    }
    if (wanted("junk")) {
        EndlessSequence(report, docview, small);
    }
    if (wanted("sparse")) {
        SparsePass(report, docview, work);
        SparseViewing(report, docview, work);
    }
    std::ostringstream out;
    out << "## docview benchmarks, " << Today() << "\n\n"
        << "Machine: " << FirstLine("/proc/cpuinfo", "model name") << ", "
        << std::thread::hardware_concurrency() << " cores (nproc), shared with other work: "
        << "load average (1 / 5 / 15 min) " << load_before << " at the start, " << LoadAverage()
        << " at the end, after " << Format(duration<double>(Clock::now() - started).count(), 0)
        << " s. The work directory is on " << FileSystemOf(work) << ".\n\n"
        << "Medians over repeated runs, with the 10th–90th percentile spread, measured side by "
           "side in one run of `make bench` (the release build, statically linked); ratios are "
           "docview's figure divided by the other's, taken within this run. CPU time per key is "
           "the program's own run time from /proc/PID/schedstat around each of "
        << kPresses
        << " presses, steadier than latency on a shared machine. Every program measured runs "
           "on one processor (number "
        << kProcessors.programs << ") and the bench on another (" << kProcessors.bench
        << "). The floor is `bench --answer`: a program that only waits for each key, opens "
           "the document again, reads it in one call from its first byte to the end of the "
           "page docview shows after the key, looks at every byte of that for line ends and "
           "the Ctrl-Z with the viewer's own vector scan, as the viewer's page load must, and "
           "answers with as many bytes as docview just did: what any program that follows "
           "that rule pays for a key before it does any work of its own. The keys are "
           "measured in the C.UTF-8 locale, where the targets are judged, and in the C "
           "locale, each table naming its own. "
        << InstructionsNote() << "\n";
    WriteTargets(out, report.targets);
    out << report.table.str();
    out << "\nCommands: `docview` and `less " << kDocumentName
        << "` in an 80 × 25 pseudo-terminal driven "
           "by bench/bench.cpp (a key's answer is what the program writes until its output is "
           "quiet for "
        << kAnswerQuietMs
        << " ms); `wc -l`, `cat > /dev/null` and the read loop (`bench --read-loop`) on the "
           "same 1 GiB file, page cache warm. The one-line moves run through the middle of the "
           "document, the two programs placed so that each press brings the same line into view "
           "in both; the page keys run through the document in stretches that stop short of its "
           "end. CPU time is noisy on this shared machine (other work compiles beside it); the "
           "instruction counts are not.\n";
    std::cout << out.str();
    std::ofstream(results) << out.str();
    return 0;
}
