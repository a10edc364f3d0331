#include "screen/texts.h"

#include <array>
#include <cstddef>

namespace vget {
namespace {

using enum TextId;

constexpr Text kTexts[] = {
    // The job loop and the program's end. The first two are the same in both languages.
    {address_prompt, "请输入页面URL:", "请输入页面URL:"},
    {address_refused, "链接错误", "链接错误"},
    {outside_failure, "{0}", "{0}"},
    {end_of_input, "end of input", "输入结束"},
    {unexpected_failure, "unexpected failure", "意外失败"},
    {cannot_create_directory, "cannot create directory {0}: {1}", "无法创建目录 {0}：{1}"},

    // What the screen shows during and after a job.
    // A value of the job's record on standard output (its directory, a segment's name).
    {record_value, "{0}", "{0}"},
    {by_position,
     "segment numbers in the addresses repeat or do not rise in list order: segments are stored "
     "by their place in the list (0.ts, 1.ts, ...)",
     "地址中的片段编号重复或未按列表顺序递增：片段按其在列表中的位置保存（0.ts、1.ts、……）"},
    {disguise_dropped,
     "segments begin with bytes that are not video ({0} before the first): they are left out",
     "片段开头有不是视频的字节（第一个片段前 {0} 字节）：已略去"},
    // {0} the earlier job's directory, {1} of {2} segments there.
    {going_on, "going on from {0}: {1}/{2} segments already there",
     "从 {0} 继续：已有 {1}/{2} 个片段"},
    // {0} segments in all, {1} of them missing.
    {missing_count, "{1} of {0} segments failed to download; the output file lacks them",
     "共 {0} 个片段，其中 {1} 个下载失败，输出文件缺少这些片段"},
    // A missing segment's address and why its last attempt failed.
    {missing_segment, "{0}: {1}", "{0}: {1}"},
    {missing_more, "...and {0} more not listed", "……另有 {0} 个片段未列出"},
    // {0} the output left as it was, {1} of {2} segments joined into {3}.
    {kept_beside, "{0} is left as it was; this job's incomplete join ({1} of {2} segments) is {3}",
     "{0} 保持原样；本次不完整的合并（{1}/{2} 个片段）保存为 {3}"},
    // The job's summary: {0} the output, {1} its size, {2} the segments (one of the four
    // below), {3} reused ones or nothing, {4} the wall time, {5} the rate or nothing, {6}
    // "incomplete" or nothing.
    {summary, "{0}: {1} from {2}{3} in {4}{5}{6}", "{0}：{1}，来自 {2}{3}，用时 {4}{5}{6}"},
    {summary_segments, "{0} segments", "{0} 个片段"},
    {summary_segment, "{0} segment", "{0} 个片段"},
    {summary_segments_of, "{0} of {1} segments", "{1} 个片段中的 {0} 个"},
    {summary_segment_of, "{0} of {1} segment", "{1} 个片段中的 {0} 个"},
    {summary_reused, " ({0} reused)", "（沿用 {0} 个）"},
    {summary_rate, " ({0})", "（{0}）"},
    {summary_incomplete, ", incomplete", "，不完整"},
    // Fields of the status line.
    {status_failed, "{0} failed", "{0} 个失败"},
    {status_left, "{0} left", "剩余 {0}"},
    // The merge's last line off a terminal: {0} of {1} files.
    {merged, "merged {0}/{1}", "已合并 {0}/{1}"},
    // The window title during a job: {0} of {1} segments stored, {2} percent.
    {window_title, "vget {0}/{1} ({2}%)", "vget 已下载 {0}/{1}（{2}%）"},
    // The last line before a window of the program's own closes.
    {close_window, "press Enter to close this window", "按回车键关闭此窗口"},

    // From a watch page to the segment list.

    // Storing segments and the join.

    // Fetching, decoding, decrypting.
};

constexpr bool in_order_of_ids() {
  if (std::size(kTexts) != static_cast<std::size_t>(TextId::count)) return false;
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    if (static_cast<std::size_t>(kTexts[i].id) != i) return false;
  }
  return true;
}
static_assert(in_order_of_ids(), "kTexts holds every TextId once, in the order of the enum");

}  // namespace

std::span<const Text> all_texts() { return kTexts; }

std::string_view words(TextId id, Language language) {
  const Text& text = kTexts[static_cast<std::size_t>(id)];
  return language == Language::chinese ? text.chinese : text.english;
}

}  // namespace vget
