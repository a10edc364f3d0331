#include "store/download.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "store/clear_body.h"
#include "store/file_in_progress.h"
#include "store/held_files.h"
#include "store/retry_wait.h"
#include "store/working_tree.h"

namespace vget {
namespace {

// The segment's file while its body arrives, put in place once whole, so the job's directory
// only ever holds complete segments.
class SegmentFile {
 public:
  SegmentFile(std::string dir, std::string tsname)
      : dir_(std::move(dir)), tsname_(std::move(tsname)) {}
  // Closed before its temporary file is removed.
  ~SegmentFile() { out_.close(); }
  SegmentFile(const SegmentFile&) = delete;
  SegmentFile& operator=(const SegmentFile&) = delete;

  void write(std::string_view piece) {
    open();
    if (pending_.size() + piece.size() > kPendingBytes) flush();
    if (piece.size() >= kPendingBytes) {
      write_out(piece);
    } else {
      pending_.append(piece);
    }
  }

  void put_in_place() {
    open();
    flush();
    out_.close();
    if (!out_) throw Failure(message(TextId::cannot_write, {outside(file_->temporary())}));
    const std::error_code error = file_->put_in_place().error;
    if (error) {
      throw Failure(message(TextId::cannot_rename, {outside(file_->temporary()), outside(tsname_),
                                                    outside(error.message())}));
    }
  }

 private:
  // Pieces arrive in TLS records of at most 16 KiB; gathering them saves system calls.
  static constexpr std::size_t kPendingBytes = std::size_t{1} << 18;

  void write_out(std::string_view bytes) {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_) throw Failure(message(TextId::cannot_write, {outside(file_->temporary())}));
  }

  void flush() {
    write_out(pending_);
    pending_.clear();
  }

  // The job's directory and the file are made with the first piece (or at the end, for an
  // empty body).
  void open() {
    if (file_) return;
    pending_.reserve(kPendingBytes);
    ensure_directory(dir_);
    file_.emplace(dir_ + tsname_, tsname_);
    if (open_for_writing(out_, file_->temporary()).error) {
      throw Failure(message(TextId::cannot_create, {outside(file_->temporary())}));
    }
  }

  std::string dir_;
  std::string tsname_;
  std::optional<FileInProgress> file_;
  std::ofstream out_;
  std::string pending_;
};

bool cancelled(const FetchOptions& fetch) {
  return fetch.cancel != nullptr && fetch.cancel->load();
}

AttemptFailure failure_of(Message cause, long status = 0) {
  AttemptFailure failure;
  failure.cause = std::move(cause);
  failure.status = status;
  return failure;
}

// A status as the server sent it; a negative one cannot come from libcurl.
MessagePart status_part(long status) { return own(std::to_string(status)); }

// "HTTP 404", "HTTP 503 (server busy)".
Message status_cause(long status) {
  return message(is_busy_status(status) ? TextId::http_busy : TextId::http_status,
                 {status_part(status)});
}

// What is wrong with a response before its body is stored, if anything.
std::optional<AttemptFailure> refusal(long status, bool named) {
  // An error page is not video data: storing it would corrupt the output.
  if (status < 200 || status > 299) return failure_of(status_cause(status), status);
  if (!named) return failure_of(message(TextId::no_segment_number));
  return std::nullopt;
}

// The media type of a Content-Type as sent, without its parameters; "no media type" for none.
MessagePart media_type(std::string_view content_type) {
  std::string_view type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  return type.empty() ? inner(message(TextId::no_media_type)) : outside(type);
}

// A few bytes of a body that is not video: enough to tell an error document or a page.
constexpr std::size_t kShownBodyCharacters = 40;

// "HTTP 200 with application/json, not video: {"error":"token expired","code":403,…".
AttemptFailure not_video(long status, std::string_view content_type, const NotVideo& e) {
  if (e.first_bytes().empty()) {
    return failure_of(message(TextId::empty_body, {status_part(status)}));
  }
  return failure_of(
      message(TextId::not_video_body, {status_part(status), media_type(content_type),
                                       outside(e.first_bytes(), kShownBodyCharacters)}));
}

StoredSegment fetch_and_store(const std::string& url, const std::optional<std::string>& tsname,
                              const std::string& outputdir, const FetchOptions& fetch,
                              const SegmentContent& content, const SegmentNamed& on_name) {
  const auto tell_name = [&] {
    if (on_name) on_name(*tsname);
  };
  ensure_directory(kSegmentRoot);
  FetchOptions options = fetch;
  options.timeout_seconds = fetch.timeout_seconds.value_or(kSegmentTimeoutSeconds);
  // A part of a segment joined as the whole would break the video where it is joined.
  options.whole_resource = true;
  // Video does not compress: asking for it coded would only add a way to get it cut.
  options.offer_compression = false;
  std::optional<std::int64_t> retry_after;
  options.retry_after_seconds = &retry_after;
  std::string content_type;
  options.content_type = &content_type;
  SegmentVideoCheck video(content.format);
  // A refused response ends the attempt with its status and what the server asked for.
  std::optional<AttemptFailure> refused;
  const auto end_if_refused = [&] {
    if (!refused) return;
    refused->retry_after_seconds = retry_after;
    throw AttemptError(*refused);
  };
  // Used only once the response was accepted, so only with a name.
  SegmentFile file(segment_dir(outputdir), tsname.value_or(""));
  // The body goes to disk as it arrives. A failure to store it is a failure after the name was
  // known, so the name is told once for it, as when the file cannot be put in place.
  bool storing_failed = false;
  std::uint64_t stored = 0;
  const auto store = [&](std::string_view bytes) {
    try {
      file.write(bytes);
      stored += bytes.size();
    } catch (...) {
      storing_failed = true;
      throw;
    }
  };
  // The body's way: network piece -> its clear bytes (decrypted as they arrive) -> the video
  // check -> the file.
  ClearBody clear(content.decryption);
  const ClearSink check_and_store = [&](std::string_view bytes) { video.piece(bytes, store); };
  // Why the body's way failed (decryption, storing) while the fetch was on. The fetch's cause
  // holds it too, but through a proxy it is named as the proxy's: a local failure is said as
  // it is.
  std::optional<Message> sink_failure;
  long status = 0;
  try {
    status = http_get(
        url,
        [&](long piece_status, std::string_view piece) {
          refused = refusal(piece_status, tsname.has_value());
          if (refused) throw AttemptError(*refused);
          try {
            clear.piece(piece, check_and_store);
          } catch (const NotVideo& e) {
            refused = not_video(piece_status, content_type, e);
            throw;
          } catch (const std::exception& e) {
            sink_failure = said_by(e);
            throw;
          }
        },
        options);
  } catch (const FetchError& e) {
    if (storing_failed) tell_name();
    end_if_refused();
    if (sink_failure) throw AttemptError(failure_of(*sink_failure));
    AttemptFailure failure = failure_of(e.cause());
    failure.final = dynamic_cast<const BodyOverLimit*>(&e) != nullptr;
    throw AttemptError(std::move(failure));
  } catch (...) {
    if (storing_failed) tell_name();
    throw;
  }
  refused = refusal(status, tsname.has_value());
  end_if_refused();
  try {
    clear.end(check_and_store);
    video.end(store);
  } catch (const DecryptError& e) {
    if (storing_failed) tell_name();
    throw AttemptError(failure_of(said_by(e)));
  } catch (const NotVideo& e) {
    if (storing_failed) tell_name();
    throw AttemptError(not_video(status, content_type, e));
  } catch (...) {
    if (storing_failed) tell_name();
    throw;
  }
  tell_name();
  file.put_in_place();
  tell_name();
  return {stored, video.dropped_prefix_bytes()};
}

}  // namespace

StoredSegment download_once(const std::string& url, const std::optional<std::string>& tsname,
                            const std::string& outputdir, const FetchOptions& fetch,
                            const SegmentContent& content, const SegmentNamed& on_name) {
  try {
    return fetch_and_store(url, tsname, outputdir, fetch, content, on_name);
  } catch (const AttemptError&) {
    throw;
  } catch (const std::exception& e) {
    throw AttemptError(failure_of(said_by(e)));
  }
}

DownloadResult download(const std::string& url, const std::optional<std::string>& tsname,
                        const std::string& outputdir, const FetchOptions& fetch,
                        BusyPause* job_pause, const SegmentContent& content,
                        const SegmentNamed& on_name) {
  DownloadResult result;
  BusyPause own_pause;
  BusyPause& pause = job_pause != nullptr ? *job_pause : own_pause;
  for (int attempt = 0; attempt < kDownloadAttempts; ++attempt) {
    pause.wait(fetch.cancel);
    if (cancelled(fetch)) return result;
    if (const std::optional<long> busy = pause.patience_over()) {
      result.failure = status_cause(*busy);
      return result;
    }
    try {
      const StoredSegment segment = download_once(url, tsname, outputdir, fetch, content, on_name);
      result.bytes = segment.bytes;
      result.dropped_prefix_bytes = segment.dropped_prefix_bytes;
      result.stored = true;
      result.failure.reset();
      pause.stored();
      return result;
    } catch (const AttemptError& e) {
      // Any failure only ends this attempt; the caller learns the outcome from the result.
      const AttemptFailure& failure = e.failure();
      result.failure = failure.cause;
      if (failure.final) return result;
      pause.failed(failure.status, failure.retry_after_seconds);
    } catch (...) {
      result.failure = message(TextId::unknown_failure);
    }
  }
  return result;
}

}  // namespace vget
