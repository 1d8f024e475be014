// The benchmark suite: docview measured side by side with less, wc and cat
// on this machine, in the same run, as medians over repeated runs with
// their spread. Usage: bench DOCVIEW WORKDIR RESULTS.md
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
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

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;

const std::string kDocumentName = "THEDOC.\xE2\x96\xA0\xE2\x89\xA1\xE2\x96\xA0";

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

// A program running in an 80 x 25 pseudo-terminal of its own.
class Terminal {
  public:
    Terminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& dir) {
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
    }
    ~Terminal() {
        if (pid_ > 0) {  // never kill(-1): that would signal every process
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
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
    int Wait() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

  private:
    int master_;
    pid_t pid_;
    Clock::time_point started_;
    std::string seen_;
    bool keypad_ = false;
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

double TimeCommand(const std::vector<std::string>& argv, const std::string& dir) {
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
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
    waitpid(pid, nullptr, 0);
    return Milliseconds(Clock::now() - start);
}

double TimeInTerminal(const std::vector<std::string>& argv, const std::string& dir,
                      const std::vector<std::string>& env) {
    Terminal terminal(argv, env, dir);
    terminal.Burst(2000);
    auto start = terminal.Started();
    terminal.Wait();
    return Milliseconds(Clock::now() - start);
}

struct Report {
    std::ostringstream table;
    void Row(const std::vector<std::string>& cells) {
        table << "|";
        for (const auto& c : cells) {
            table << " " << c << " |";
        }
        table << "\n";
    }
};

void CountPass(Report& report, const std::string& docview, const std::string& dir) {
    std::string big = dir + "/big";
    WriteBigDocument(big + "/" + kDocumentName);
    std::vector<std::string> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    std::vector<double> viewer, wc, cat;
    TimeCommand({"cat", kDocumentName}, big);  // warm the page cache
    for (int run = 0; run < 7; ++run) {
        viewer.push_back(TimeInTerminal({docview}, big, env));
        wc.push_back(TimeCommand({"wc", "-l", kDocumentName}, big));
        cat.push_back(TimeCommand({"cat", kDocumentName}, big));
    }
    Stats v = StatsOf(viewer), w = StatsOf(wc), c = StatsOf(cat);
    report.table << "\n### Count pass: 1 GiB, CR LF lines (refused as too long)\n\n";
    report.Row({"command", "ms, median (p10–p90)", "docview ÷ it"});
    report.Row({"---", "---", "---"});
    report.Row({"docview", Spread(v, 0), "1.00"});
    report.Row({"wc -l", Spread(w, 0), Format(v.median / w.median, 2)});
    report.Row({"cat > /dev/null", Spread(c, 0), Format(v.median / c.median, 2)});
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
// hole's 10 GiB of NUL bytes.
void SparsePass(Report& report, const std::string& docview, const std::string& dir) {
    std::string sparse = dir + "/sparse";
    std::filesystem::create_directories(sparse);
    // 1000 lines, the hole, 1001 lines more.
    WriteSparse(sparse + "/" + kDocumentName, Lines(1000), Lines(1000) + "line 2001\r\n");
    std::vector<std::string> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    std::vector<double> viewer, cat;
    for (int run = 0; run < 3; ++run) {
        viewer.push_back(TimeInTerminal({docview}, sparse, env));
        cat.push_back(TimeCommand({"cat", kDocumentName}, sparse));
    }
    Stats v = StatsOf(viewer), c = StatsOf(cat);
    report.table << "\n### A sparse document: 10 GiB, 2001 lines, nearly all a hole (refused)\n\n";
    report.Row({"command", "ms, median (p10–p90)", "docview ÷ it"});
    report.Row({"---", "---", "---"});
    report.Row({"docview", Spread(v, 1), "1.00"});
    report.Row({"cat > /dev/null", Spread(c, 0), Format(v.median / c.median, 4)});
}

struct KeyResult {
    std::vector<double> bytes, ms;
};

// Presses the key and measures the answer: its bytes, and the time from
// the key's write to the answer's last byte.
void MeasureKey(Terminal& t, const std::string& key, KeyResult& result) {
    auto start = Clock::now();
    t.Press(key);
    auto [bytes, last] = t.Burst();
    result.bytes.push_back(static_cast<double>(bytes));
    result.ms.push_back(bytes ? Milliseconds(last - start) : 0.0);
}

struct KeyCase {
    std::string name, key, back, setup;
};

// A sparse document of 500 lines viewed key by key: every page load steps
// over the hole instead of reading it.
void SparseViewing(Report& report, const std::string& docview, const std::string& dir) {
    std::string sparse = dir + "/sparse-500";
    std::filesystem::create_directories(sparse);
    // 250 lines, the hole, 250 lines more.
    std::string half = Lines(250, " of a sparse document");
    WriteSparse(sparse + "/" + kDocumentName, half, half);
    std::vector<std::string> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"End", "\x1b[F"},      {"Up", "\x1b[A"},         {"Down", "\x1b[B"},
        {"Page Up", "\x1b[5~"}, {"Page Down", "\x1b[6~"}, {"Home", "\x1b[H"}};
    std::vector<KeyResult> results(keys.size());
    Terminal viewer({docview}, env, sparse);
    viewer.Burst(2000);
    for (int round = 0; round < 15; ++round) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            MeasureKey(viewer, keys[k].second, results[k]);
        }
    }
    report.table << "\n### A sparse document: 10 GiB, 500 lines, nearly all a hole (viewed)\n\n";
    report.Row({"key", "ms to the answer's last byte, median (p10–p90)"});
    report.Row({"---", "---"});
    for (std::size_t k = 0; k < keys.size(); ++k) {
        report.Row({keys[k].first, Spread(StatsOf(results[k].ms), 3)});
    }
}

void Keys(Report& report, const std::string& docview, const std::string& dir,
          const std::string& mode, const std::vector<std::string>& env) {
    const std::string down = "\x1b[B", up = "\x1b[A", pgdn = "\x1b[6~", pgup = "\x1b[5~",
                      home = "\x1b[H", end = "\x1b[F";
    const std::vector<KeyCase> cases = {
        {"Down, mid-document", down, up, "middle"},
        {"Up, mid-document", up, down, "middle"},
        {"Page Down, mid-document", pgdn, pgup, "middle"},
        {"Page Up, mid-document", pgup, pgdn, "middle"},
        {"End, from the middle", end, "", "middle"},
        {"Home, from the end", home, "", "end"},
        {"Up, at the end", up, down, "end"},
        {"Down, back to the end", down, up, "end-1"},
    };
    report.table << "\n### Keys, " << mode << " (1000 lines of 79 characters)\n\n";
    report.Row({"key", "docview bytes (mean)", "less bytes (mean)", "bytes ratio",
                "docview ms (p10–p90)", "less ms (p10–p90)", "time ratio"});
    report.Row({"---", "---", "---", "---", "---", "---", "---"});
    for (const KeyCase& c : cases) {
        // Both programs run side by side and take turns, one key each, so
        // that the machine's noise falls on both alike.
        Terminal viewer({docview}, env, dir);
        Terminal pager({"/usr/bin/less", kDocumentName}, env, dir);
        std::array<Terminal*, 2> terminals = {&viewer, &pager};
        auto go = [](Terminal& t, const std::string& key, int times) {
            for (int i = 0; i < times; ++i) {
                t.Press(key);
                t.Burst(10);
            }
        };
        // To where the key starts from.
        auto set_up = [&](Terminal& t) {
            if (c.setup == "middle") {
                go(t, home, 1);
                go(t, pgdn, 25);
            } else {
                go(t, end, 1);
                if (c.setup == "end-1") {
                    go(t, up, 1);
                }
            }
        };
        KeyResult results[2];
        for (Terminal* t : terminals) {
            t->Burst(300);
            set_up(*t);
        }
        int rounds = c.back.empty() ? 25 : 60;
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t program = 0; program < terminals.size(); ++program) {
                Terminal& t = *terminals[program];
                MeasureKey(t, c.key, results[program]);
                if (c.back.empty()) {
                    set_up(t);
                } else {
                    go(t, c.back, 1);
                }
            }
        }
        // Bytes are the mean over every press, the first one (which may set
        // a scroll region) counted too; times are medians.
        double vb = Mean(results[0].bytes), lb = Mean(results[1].bytes);
        Stats vt = StatsOf(results[0].ms), lt = StatsOf(results[1].ms);
        report.Row({c.name, Format(vb, 1), Format(lb, 1), lb > 0 ? Format(vb / lb, 2) : "–",
                    Spread(vt, 3), Spread(lt, 3),
                    lt.median > 0 ? Format(vt.median / lt.median, 2) : "–"});
    }
}

void StartAndMemory(Report& report, const std::string& docview, const std::string& dir) {
    std::vector<std::string> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    std::vector<double> times[2], memory[2];
    for (int run = 0; run < 15; ++run) {
        for (int program = 0; program < 2; ++program) {
            std::vector<std::string> argv =
                program == 0 ? std::vector<std::string>{docview}
                             : std::vector<std::string>{"/usr/bin/less", kDocumentName};
            Terminal t(argv, env, dir);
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
    std::vector<std::string> env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8"};
    long idle_ticks = 0;
    {
        Terminal t({docview}, env, dir);
        t.Burst(300);
        long before = CpuTicks(t.Pid());
        std::this_thread::sleep_for(std::chrono::seconds(5));
        idle_ticks = CpuTicks(t.Pid()) - before;
    }
    std::vector<double> banner;
    for (int run = 0; run < 5; ++run) {
        Terminal t({docview}, env, dir);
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
    auto cpu_ms = [](pid_t pid) {  // time on a CPU, from the scheduler's count in ns
        std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
        double ns = 0;
        in >> ns;
        return ns / 1e6;
    };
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
        for (std::size_t sent = 0; sent < (std::size_t{1} << 20) * megabytes;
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

std::string Today() {
    std::time_t now = std::time(nullptr);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr,
                     "usage: bench DOCVIEW WORKDIR RESULTS.md [keys|start|idle|count|sparse]\n");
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
    std::string docview = std::filesystem::absolute(argv[1]).string();
    std::string work = std::filesystem::absolute(argv[2]).string();
    std::string results = argv[3];
    std::string small = work + "/small";
    std::filesystem::create_directories(small);
    std::filesystem::create_directories(work + "/big");
    WriteFile(small + "/" + kDocumentName, ThousandLines());

    Report report;
    report.table << "## docview benchmarks, " << Today() << ", "
                 << std::thread::hardware_concurrency() << " cores (nproc)\n\n"
                 << "Medians over repeated runs, with the 10th–90th percentile spread, measured "
                    "side by side in one run of `make bench`.\n";
    if (wanted("keys")) {
        Keys(report, docview, small, "TERM=xterm-256color COLORTERM=truecolor",
             {"TERM=xterm-256color", "COLORTERM=truecolor"});
        Keys(report, docview, small, "TERM=xterm-256color", {"TERM=xterm-256color"});
    }
    if (wanted("start")) {
        StartAndMemory(report, docview, small);
    }
    if (wanted("idle")) {
        IdleAndBanner(report, docview, small);
    }
    if (wanted("count")) {
        CountPass(report, docview, work);
    }
    if (wanted("junk")) {
        EndlessSequence(report, docview, small);
    }
    if (wanted("sparse")) {
        SparsePass(report, docview, work);
        SparseViewing(report, docview, work);
    }
    report.table << "\nCommands: `docview` and `less THEDOC.■≡■` in an 80 × 25 pseudo-terminal "
                    "driven by bench/bench.cpp (a key is timed from its write to the last byte "
                    "of the answer); `wc -l` and `cat > /dev/null` on the same 1 GiB file, page "
                    "cache warm.\n";
    std::cout << report.table.str();
    std::ofstream(results) << report.table.str();
    return 0;
}
