/*
 * Builds a video from segment answers, puts it on the test site as a chain of linked documents,
 * and runs the real program on its watch page to collect what is left. File names tie the chain
 * together: the link in one document and the path the next is served at must spell the same text.
 * A run keeps a fixed order: the address is typed, the input ended, the exit awaited, and then the
 * output lines and the directory are read.
 */
#include "testing/video_job.h"

#include <filesystem>

#include "testing/video_pages.h"

namespace vget::testing {

namespace fs = std::filesystem;

std::string cannot_run_program() {
  return can_run_with_private_ca() ? "" : "needs root, unshare and mount";
}

std::string segment_name(int i, const std::string& query) {
  return "hls-720p" + std::to_string(i) + ".ts" + query;
}

Reply body_reply(std::string body) {
  Reply reply;
  reply.body = std::move(body);
  return reply;
}

Reply refused(int status, std::string body) {
  Reply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = "text/plain";
  return reply;
}

Video video_of(const std::string& dir, const std::string& title, const std::vector<Reply>& answers,
               const std::string& query) {
  Video video;
  video.dir = dir;
  video.title = title;
  // One name serves as both playlist entry and answer target, query included: segment 2 with the
  // query "?a=1" is listed and served as "hls-720p2.ts?a=1".
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const std::string name = segment_name(static_cast<int>(i), query);
    video.entries.push_back(name);
    video.answers.emplace_back(name, answers[i]);
  }
  return video;
}

Video video_of(const std::string& dir, const std::string& title,
               const std::vector<std::string>& bodies, const std::string& query) {
  std::vector<Reply> answers;
  for (const auto& b : bodies) answers.push_back(body_reply(b));
  return video_of(dir, title, answers, query);
}

void serve_video(TestSite& site, const Video& video) {
  site.serve_body(video.dir + "watch", watch_page(site.url(video.dir + "master.m3u8"), video.title));
  site.serve_body(video.dir + "master.m3u8",
                  video.master.empty() ? master_playlist_720p() : video.master);
  std::string media = video.media_head;
  // Entries and answers are walked separately, so a test may list a segment without an answer, or
  // answer a target that is not listed.
  for (const auto& e : video.entries) media += video.extinf + "\n" + e + "\n";
  site.serve_body(video.dir + "hls-720p.m3u8", media + "#EXT-X-ENDLIST\n");
  for (const auto& [target, reply] : video.answers) site.serve(video.dir + target, reply);
}

Outcome run_job(const std::string& binary, const std::string& workdir, const std::string& ca_file,
                const std::string& address, std::chrono::seconds limit) {
  Program program(binary, workdir, ca_file);
  // The clock starts once the Program object exists, so its construction does not count in took_s.
  const auto start = std::chrono::steady_clock::now();
  program.type(address + "\n");
  program.end_input();
  Outcome o;
  o.status = program.wait(limit);
  o.took_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  o.out = split_lines(program.out());
  o.err = masked_lines(program.err());
  const fs::path root(workdir);
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    std::string name = fs::relative(it->path(), root).string();
    if (it->is_directory()) name += "/";
    o.files.insert(name);
    // Depth 0 is an entry of workdir itself, so depth 1 under "m3u8/" is the job's directory, not
    // "m3u8/" nor a directory deeper in the job.
    if (it.depth() == 1 && name.rfind("m3u8/", 0) == 0 && it->is_directory()) {
      o.job = it->path().filename().string();
    }
  }
  return o;
}

std::set<std::string> with_job_masked(const std::set<std::string>& files) {
  std::set<std::string> masked;
  for (std::string name : files) {
    if (name.rfind("m3u8/", 0) == 0 && name.size() > 5) {
      // The slash is looked for first and the dot only without one, so in "m3u8/12/0.ts" and in
      // "m3u8/12.txt" the masked part is "12", and in "m3u8/1.2/0.ts" it is "1.2". The size test
      // above leaves "m3u8/" itself unchanged.
      std::size_t end = name.find('/', 5);
      if (end == std::string::npos) end = name.find('.', 5);
      name = "m3u8/<job>" + (end == std::string::npos ? "" : name.substr(end));
    }
    masked.insert(name);
  }
  return masked;
}

VideoJobRun::VideoJobRun(std::string program_binary, const TestSite& video_site,
                         std::string working_directory)
    : binary(std::move(program_binary)), site(video_site), workdir(std::move(working_directory)) {}

int VideoJobRun::run(const std::string& name) {
  // Replaces the previous run's Program. job_name() reads through this pointer and so needs a run
  // first; output() reads from the disk.
  program = std::make_unique<Program>(binary, workdir, site.ca_file());
  program->type(site.url("/" + name + "/watch") + "\n");
  program->end_input();
  return program->wait(std::chrono::seconds(120));
}

std::string VideoJobRun::job_name() const {
  const auto lines = split_lines(program->out());
  return lines.size() >= 4 ? lines[3] : "";
}

std::string VideoJobRun::output(const std::string& file) const {
  return read_file(workdir + "/mp4/" + file);
}

}  // namespace vget::testing
