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
    {master_address_line, "{0}", "{0}"},
    {segment_base_line, "{0}", "{0}"},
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
    {iv_malformed, "its IV is not 0x and 32 hexadecimal digits",
     "其 IV 不是 0x 加 32 位十六进制数字"},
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
