#pragma once
// A local HTTPS server for the update check: openssl s_server, whose
// certificate comes from a certificate authority made here; verification
// stays on through the injected CA file. It either answers (-HTTP: each file
// of its folder a complete HTTP response) or, once the TLS handshake is
// done, never says a word, as a server that hangs (what it was sent shows in
// its Log()). It goes with the process that started it, however that ends (a
// death test's child leaves by exit).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

struct LocalHttpsServer {
    std::filesystem::path dir;
    pid_t pid = -1;
    int port = 0;
    std::string skipReason;

    static bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

    // In a new folder under `parent`; `answers` false: the silent server.
    void Start(const std::filesystem::path& parent = std::filesystem::temp_directory_path(), bool answers = true)
    {
        if (!Run("command -v openssl >/dev/null 2>&1")) {
            skipReason = "openssl is not installed";
            return;
        }
        std::string pattern = (parent / "tarnwick-https-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            skipReason = "could not make the server's folder";
            return;
        }
        dir = pattern;
        std::string d = dir.string();
        std::string make = "cd '" + d + "' && "
                           "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
                           "-subj /CN=Tarnwick-Test-CA >/dev/null 2>&1 && "
                           "openssl req -newkey rsa:2048 -nodes -keyout srv.key -out srv.csr -subj /CN=127.0.0.1 "
                           ">/dev/null 2>&1 && "
                           "printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
                           "openssl x509 -req -in srv.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out srv.pem "
                           "-days 2 -extfile ext.cnf >/dev/null 2>&1";
        if (!Run(make)) {
            skipReason = "could not make the test certificates";
            return;
        }
        const std::string out = (dir / "server.out").string();
        // Its standard input stays open and silent: s_server quits at its end.
        const std::string script = "cd '" + d + "' && exec openssl s_server " + (answers ? "-HTTP " : "") +
                                   "-accept 0 -cert srv.pem -key srv.key >'" + out + "' 2>/dev/null <>'" + d +
                                   "/stdin'";
        Run("mkfifo '" + d + "/stdin'");
        const pid_t parentPid = getpid();
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parentPid)
                _exit(1);
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) {
            skipReason = "could not start openssl s_server";
            return;
        }
        for (int i = 0; i < 1000 && port == 0; ++i) {
            std::ifstream in(out);
            std::string line;
            while (std::getline(in, line)) {
                size_t colon = line.rfind(':');
                if (line.rfind("ACCEPT", 0) == 0 && colon != std::string::npos)
                    port = std::atoi(line.c_str() + colon + 1);
            }
            if (port == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (port == 0)
            skipReason = "openssl s_server did not report its port";
    }

    void Stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }

    std::string Url(const std::string& name) const { return "https://127.0.0.1:" + std::to_string(port) + "/" + name; }
    std::string CaFile() const { return (dir / "ca.pem").string(); }
    std::string Log() const
    {
        std::ifstream in(dir / "server.out", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void Response(const std::string& name, const std::string& statusAndHeaders, const std::string& body) const
    {
        std::ofstream(dir / name, std::ios::binary) << statusAndHeaders << "\r\nContent-Length: " << body.size()
                                                     << "\r\n\r\n" << body;
    }
    void Json(const std::string& name, const std::string& body) const
    {
        Response(name, "HTTP/1.0 200 OK\r\nContent-Type: application/json", body);
    }
    void Redirect(const std::string& name, const std::string& location) const
    {
        Response(name, "HTTP/1.0 302 Found\r\nLocation: " + location, "");
    }
};
