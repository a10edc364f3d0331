/*
 * Holds the program's wording in English and Chinese as one constant table, indexed by TextId. A
 * message carries an id and its parts; words() looks up the template for that id in one language,
 * and the parts are put in place of {0}, {1} and so on outside this code. The lookup is a plain
 * array index with no search, which works only because a compile-time check ties each row's
 * position to its id. The table is never changed after compilation, so lookups share no mutable
 * state and need no set-up call.
 */
#include "screen/texts.h"

#include <array>
#include <cstddef>

namespace vget {
namespace {

using enum TextId;

// Each row is an id, the English text and the Chinese text. A placeholder's number names the
// argument, not its place in the sentence, so a translation may reorder them: summary_segments_of
// with 297 and 300 gives "297 of 300 segments" in English and "300 个片段中的 297 个" in Chinese. A
// number may also be used twice, as {1} is in too_many_segments, or left out, as summary_segments
// does with the total it is given. Changing what a number stands for means changing both languages
// and the code that builds the message.
constexpr Text kTexts[] = {
    // The job loop and the program's end. The first two are the same in both languages.
    {address_prompt, "请输入页面URL:", "请输入页面URL:"},
    {address_refused, "链接错误", "链接错误"},
    {outside_failure, "{0}", "{0}"},
    {end_of_input, "end of input", "输入结束"},
    {unexpected_failure, "unexpected failure", "意外失败"},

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
    {size_mebibytes, "{0} MiB", "{0} 兆字节"},
    {size_bytes, "{0} bytes", "{0} 字节"},
    {no_player_call, "{0}: no player call in the page", "{0}：页面中没有播放器调用"},
    {no_title, "{0}: no title in the page", "{0}：页面中没有标题"},
    {player_call_address_too_long, "{0}: the player call's address is longer than {1}",
     "{0}：播放器调用中的地址超过 {1}"},
    {title_too_long, "{0}: the title is longer than {1}", "{0}：标题超过 {1}"},
    {no_variant_entry, "{0}: no variant entry in the master playlist",
     "{0}：主播放列表中没有码流条目"},
    {variant_entry_too_long, "{0}: a variant entry is longer than {1}",
     "{0}：有一个码流条目超过 {1}"},
    {too_many_segments,
     "{0}: more than {1} segments in the media playlist, the most a job takes is {1}",
     "{0}：媒体播放列表中的分段超过 {1} 个，一个任务最多取 {1} 个"},
    {segment_addresses_too_large,
     "{0}: the media playlist's segment addresses take more than {1}, the most a job holds is {1}",
     "{0}：媒体播放列表的分段地址超过 {1}，一个任务最多容纳 {1}"},
    {key_addresses_too_large,
     "{0}: the media playlist's key addresses take more than {1}, the most a job holds is {1}",
     "{0}：媒体播放列表的密钥地址超过 {1}，一个任务最多容纳 {1}"},
    {key_tag_malformed, "the media playlist's key tag (#EXT-X-KEY) is malformed: {0}",
     "媒体播放列表的密钥标签（#EXT-X-KEY）格式有误：{0}"},
    {map_tag_malformed, "the media playlist's init section tag (#EXT-X-MAP) is malformed: {0}",
     "媒体播放列表的初始化段标签（#EXT-X-MAP）格式有误：{0}"},
    {attribute_list_unreadable, "its attribute list cannot be read", "其属性列表无法读取"},
    {no_method, "it names no METHOD", "未指明 METHOD"},
    {method_quoted, "its METHOD is a quoted string", "其 METHOD 是带引号的字符串"},
    {aes_without_uri, "AES-128 without a URI", "AES-128 却没有 URI"},
    {uri_not_quoted, "its URI is not a quoted string", "其 URI 不是带引号的字符串"},
    {iv_malformed, "its IV is not 0x and 1 to 32 hexadecimal digits",
     "其 IV 不是 0x 加 1 至 32 位十六进制数字"},
    {protection_unsupported, "the stream is protected by {0}, which this program does not decrypt",
     "该视频流采用 {0} 保护，本程序无法解密"},
    {key_format_unsupported,
     "the stream is protected by AES-128 with the key format {0}, which this program does not "
     "decrypt",
     "该视频流采用 AES-128 保护，密钥格式为 {0}，本程序无法解密"},
    {byte_ranges_unsupported,
     "the media playlist addresses byte ranges of one file (#EXT-X-BYTERANGE), which this program "
     "does not fetch",
     "媒体播放列表指向同一文件的字节范围（#EXT-X-BYTERANGE），本程序不下载这种内容"},
    {map_byte_range_unsupported,
     "the media playlist's init section (#EXT-X-MAP) is a byte range of a file, which this program "
     "does not fetch",
     "媒体播放列表的初始化段（#EXT-X-MAP）是某个文件的字节范围，本程序不下载这种内容"},
    {map_without_uri, "the media playlist's init section tag (#EXT-X-MAP) has no URI",
     "媒体播放列表的初始化段标签（#EXT-X-MAP）没有 URI"},
    {second_map,
     "the media playlist names more than one init section (#EXT-X-MAP), which this program does "
     "not join",
     "媒体播放列表列出了不止一个初始化段（#EXT-X-MAP），本程序无法合并"},
    {map_after_first_segment,
     "the media playlist's init section (#EXT-X-MAP) comes after its first segment, which this "
     "program does not join",
     "媒体播放列表的初始化段（#EXT-X-MAP）位于第一个分段之后，本程序无法合并"},
    {media_sequence_not_number,
     "the media playlist's #EXT-X-MEDIA-SEQUENCE is no number, and the IVs of its encrypted "
     "segments are counted from it",
     "媒体播放列表的 #EXT-X-MEDIA-SEQUENCE 不是数字，而其加密分段的 IV 要由它算出"},
    {key_cannot_be_fetched, "{0}: the stream's key cannot be fetched: {1}",
     "{0}：无法获取视频流的密钥：{1}"},
    {key_status, "{0}: the stream's key cannot be fetched: HTTP {1}",
     "{0}：无法获取视频流的密钥：HTTP {1}"},
    {key_too_long, "{0}: the stream's key is longer than {1} bytes: it is no AES-128 key",
     "{0}：视频流的密钥超过 {1} 字节，不是 AES-128 密钥"},
    {key_wrong_size, "{0}: the stream's key is {1} bytes, not {2}: it is no AES-128 key",
     "{0}：视频流的密钥为 {1} 字节而不是 {2} 字节，不是 AES-128 密钥"},

    // Storing segments and the join.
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

    // Fetching, decoding, decrypting.
    {fetch_failed, "GET {0} failed: {1}", "GET {0} 失败：{1}"},
    {fetch_through_proxy, "{0} (through proxy {1})", "{0}（经代理 {1}）"},
    {fetch_cancelled, "cancelled", "已取消"},
    {fetch_head_too_large, "the server's response headers are too large", "服务器的响应头过大"},
    {fetch_body_not_taken, "the body could not be taken", "无法接收响应内容"},
    {fetch_too_slow, "too slow: under 1 KB in 30 s", "太慢：30 秒内不足 1 KB"},
    {fetch_timed_out, "timed out: no data for {0} s", "超时：{0} 秒内没有数据"},
    {fetch_out_of_memory, "out of memory", "内存不足"},
    {fetch_cannot_configure, "cannot configure the transfer", "无法设置传输"},
    {fetch_cannot_create, "cannot create a transfer", "无法创建传输"},
    {http_library_not_initialised, "cannot initialise the HTTP library", "无法初始化 HTTP 库"},
    {address_holds_line_feed, "the address holds a line feed", "地址中含有换行符"},
    {address_holds_blank, "the address holds a blank", "地址中含有空格"},
    {address_holds_control, "the address holds a control character", "地址中含有控制字符"},
    {address_not_absolute, "not an absolute http or https address",
     "不是完整的 http 或 https 地址"},
    {address_scheme_refused, "scheme \"{0}\" is not http or https", "协议“{0}”不是 http 或 https"},
    {answer_partial_206, "HTTP 206: only a part of the resource", "HTTP 206：只是资源的一部分"},
    {answer_content_range, "a Content-Range: only a part of the resource",
     "带有 Content-Range：只是资源的一部分"},
    {answer_lengths_differ, "two different Content-Length headers", "两个不同的 Content-Length 头"},
    {body_over_limit_mib, "the body exceeds the limit of {0} MiB", "响应内容超过 {0} MiB 的上限"},
    {body_over_limit_bytes, "the body exceeds the limit of {0} bytes",
     "响应内容超过 {0} 字节的上限"},
    {coding_unsupported, "unsupported content coding \"{0}\"", "不支持的内容编码“{0}”"},
    {codings_too_many, "more than {0} content codings", "内容编码超过 {0} 层"},
    {coding_not_set_up, "cannot set up the {0} decoding", "无法准备 {0} 解码"},
    {coded_body_after_end, "the {0}-encoded body has bytes after its end",
     "{0} 编码的内容在结尾之后还有数据"},
    {coded_body_damaged_saying, "the {0}-encoded body is damaged ({1})",
     "{0} 编码的内容已损坏（{1}）"},
    {coded_body_damaged, "the {0}-encoded body is damaged", "{0} 编码的内容已损坏"},
    {coded_body_not_a_stream, "the {0}-encoded body is damaged (not a valid stream)",
     "{0} 编码的内容已损坏（不是有效的数据流）"},
    {coded_body_cut_short, "the {0}-encoded body is cut short", "{0} 编码的内容不完整"},
    {invalid_utf8, "{0}: invalid UTF-8 at byte offset {1}", "{0}：字节偏移 {1} 处的 UTF-8 无效"},
    {encrypted_segment_empty, "the encrypted segment is empty", "加密的分段是空的"},
    {encrypted_segment_one_byte, "the encrypted segment is {0} byte long, not whole 16-byte blocks",
     "加密的分段长 {0} 字节，不是完整的 16 字节块"},
    {encrypted_segment_not_whole_blocks,
     "the encrypted segment is {0} bytes long, not whole 16-byte blocks",
     "加密的分段长 {0} 字节，不是完整的 16 字节块"},
    {decrypted_padding_bad,
     "the segment does not decrypt to valid padding (a wrong key or IV, or a damaged segment)",
     "分段解密后的填充无效（密钥或 IV 错误，或分段已损坏）"},
    {decryption_not_set_up, "AES-128 decryption could not be set up", "无法准备 AES-128 解密"},
    {decryption_failed, "AES-128 decryption failed", "AES-128 解密失败"},
};

// True when row i holds the id whose value is i, for every row, and the number of rows equals
// TextId::count. Together these leave no room for a missing, repeated or misplaced id. To add a
// text, put its enumerator before count and its row at the same place in the table; a row added
// only at the end would fail here if its enumerator stands in the middle. Ids alone are compared,
// so the wording and the placeholders of the two languages play no part in the result.
constexpr bool in_order_of_ids() {
  // The loop looks only at rows that exist, so it could not notice rows lacking at the end;
  // comparing the sizes first does. This relies on count being the enumerator after the last text,
  // with values that run from 0 without gaps.
  if (std::size(kTexts) != static_cast<std::size_t>(TextId::count)) return false;
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    // Swapping end_of_input and unexpected_failure, for instance, would put the id with value 4 in
    // row 3, and the check would fail there. A row left out in the middle shows in the same way,
    // at the first row that moved up.
    if (static_cast<std::size_t>(kTexts[i].id) != i) return false;
  }
  return true;
}
// Evaluated by the compiler, so a table out of step with the enum stops the build instead of
// showing the wrong sentence at run time. words() depends on this and makes no check of its own.
static_assert(in_order_of_ids(), "kTexts holds every TextId once, in the order of the enum");

}  // namespace

// A view of the table itself, not a copy: element i is the text whose id has the value i. The
// table has static storage, so the span stays valid for the whole run, and its elements are
// read-only.
std::span<const Text> all_texts() { return kTexts; }

// Returns the raw template, with its placeholders still in it: merged in English gives "merged
// {0}/{1}", without a line break. The view points at text that lives as long as the program, so a
// caller may keep it without copying.
std::string_view words(TextId id, Language language) {
  // The id is used directly as the index, so it must be one of the texts. TextId::count is only
  // the number of rows; passed here, it would read one past the end of the table.
  const Text& text = kTexts[static_cast<std::size_t>(id)];
  // Chinese is the one language asked for by name; whatever else the value is, the answer is
  // English. A further language would need its own field in Text, a wording in each row and a
  // branch here.
  return language == Language::chinese ? text.chinese : text.english;
}

}  // namespace vget
