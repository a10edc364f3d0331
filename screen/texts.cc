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

    // What the screen shows during and after a job.

    // From a watch page to the segment list.

    // Storing segments and the join.
    {segment_name, "{0}", "{0}"},
    {http_status, "HTTP {0}", "服务器回应 HTTP {0}"},
    {http_busy, "HTTP {0} (server busy)", "HTTP {0}（服务器繁忙）"},
    {empty_body, "HTTP {0} with an empty body", "HTTP {0}，但内容为空"},
    {not_video_body, "HTTP {0} with {1}, not video: {2}", "HTTP {0}，类型为 {1}，不是视频：{2}"},
    {no_media_type, "no media type", "未标明类型"},
    {no_segment_number, "no segment number in the address", "地址中没有片段编号"},
    {unknown_failure, "unknown failure", "未知错误"},
    {cannot_write, "cannot write {0}", "无法写入 {0}"},
    {cannot_write_because, "cannot write {0}: {1}", "无法写入 {0}：{1}"},
    {cannot_create, "cannot create {0}", "无法创建 {0}"},
    {cannot_create_because, "cannot create {0}: {1}", "无法创建 {0}：{1}"},
    {cannot_create_directory, "cannot create directory {0}: {1}", "无法创建目录 {0}：{1}"},
    {cannot_open_because, "cannot open {0}: {1}", "无法打开 {0}：{1}"},
    {cannot_read_because, "cannot read {0}: {1}", "无法读取 {0}：{1}"},
    {cannot_copy, "cannot copy {0} to {1}: {2}", "无法将 {0} 复制到 {1}：{2}"},
    {cannot_rename, "cannot rename {0} to {1}: {2}", "无法将 {0} 重命名为 {1}：{2}"},
    {cannot_lock, "cannot lock {0}: {1}", "无法锁定 {0}：{1}"},
    {cannot_claim, "cannot claim {0}: it keeps being removed", "无法占用 {0}：它不断被删除"},
    {open_failed, "open failed", "打开失败"},
    {read_failed, "read failed", "读取失败"},
    {write_failed, "write failed", "写入失败"},
    {close_failed, "close failed", "关闭失败"},
    {windows_error, "Windows error {0}", "Windows 错误 {0}"},
    {cannot_list_segment_directory, "cannot list segment directory {0}: {1}",
     "无法列出片段目录 {0}：{1}"},
    {stray_name_in_segment_directory,
     "segment directory {0} holds \"{1}\", which is not a whole number followed by three "
     "characters",
     "片段目录 {0} 中有“{1}”，它不是整数加三个字符"},
    {not_segment_file_name,
     "not a segment file name (a whole number and three characters): \"{0}\"",
     "不是片段文件名（整数加三个字符）：“{0}”"},
    {merge_interrupted, "merge of {0} interrupted", "{0} 的合并已中断"},
    {no_segment_to_join, "no segment to join in {0}: {1} is not written",
     "{0} 中没有可合并的片段：未写入 {1}"},
    {incomplete_join_not_kept,
     "{0} is left as it was; this job's incomplete join could not be kept beside it",
     "{0} 保持原样；本次不完整的合并结果无法另存在旁边"},
    {joined_file_kept, "cannot create {0}: {1}; the joined file is kept as {2}",
     "无法创建 {0}：{1}；合并好的文件另存为 {2}"},
    {joined_file_not_kept, "cannot create {0}: {1}; the joined file could not be kept either",
     "无法创建 {0}：{1}；合并好的文件也无法保留"},
    {init_section_too_large, "{0}: the stream's init section is larger than 16 MiB",
     "{0}：视频流的初始化段超过 16 MiB"},
    {init_section_not_fetched, "{0}: the stream's init section cannot be fetched: {1}",
     "{0}：无法获取视频流的初始化段：{1}"},
    {init_section_not_decrypted, "{0}: the stream's init section does not decrypt with its key",
     "{0}：视频流的初始化段无法用其密钥解密"},
    {init_section_not_mp4, "{0}: the stream's init section is not an MP4 init section: {1}",
     "{0}：视频流的初始化段不是 MP4 初始化段：{1}"},
    {address_not_recordable, "segment address {0} cannot be written to a playlist",
     "片段地址 {0} 无法写入播放列表"},
    {not_stored_segment, "{0} is not a stored segment", "{0} 不是已保存的片段"},
    {windows_control_character, "Windows does not allow control characters in file names",
     "Windows 不允许文件名中有控制字符"},
    {windows_reserved_character, "Windows does not allow the character {0} in file names",
     "Windows 不允许文件名中有字符 {0}"},
    {windows_final_dot, "Windows drops a final dot or blank from a file name",
     "Windows 会去掉文件名末尾的点或空格"},
    {windows_device_name, "{0} is a device name on Windows, not a file name",
     "{0} 在 Windows 上是设备名，不能用作文件名"},
    {outside_cause, "{0}", "{0}"},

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
