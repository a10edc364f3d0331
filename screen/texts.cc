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
