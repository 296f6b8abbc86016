#pragma once

#include <optional>
#include <string>

// What the launcher could not do when it last asked the user to retry. The question itself only
// carries its texts; hosts that answer questions for the user (`hotboot run`) read this to say
// what failed, where and why once they stop retrying.
struct LaunchFailure {
    std::string subject;  // what failed: "base/x.bin", "the remote configuration", "zipFile.zip"
    std::string text;     // one sentence: "cannot download base/x.bin from http://...: HTTP 404"

    // Records a failure as "cannot VERB SUBJECT from WHERE: REASON"; a status line as the reason
    // ("HTTP/1.1 404 Not Found") is shortened to "HTTP 404".
    static void Record(const std::string& verb, const std::string& subject, const std::string& where,
                       const std::string& reason);
    static const std::optional<LaunchFailure>& Last();
    static void Clear();
};
