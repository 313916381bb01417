// Where lines end in 8-bit text: at LF, at CR, or at CR followed by LF, which
// together are one line break. Shared by every reader of lines, so that a list
// file and an answer typed at a pause end their lines alike.
#pragma once

namespace platform {

class LineBreaks {
 public:
  enum class Byte {
    Text,     // part of the line
    Break,    // ends the line
    CrLfEnd,  // the LF of a CR LF pair: the CR has ended the line already
  };

  // What the next byte of the text is; bytes may come in pieces of any size.
  Byte Next(char c) {
    const bool afterCr = afterCr_;
    afterCr_ = c == '\r';
    if (c == '\n') return afterCr ? Byte::CrLfEnd : Byte::Break;
    return c == '\r' ? Byte::Break : Byte::Text;
  }

  // True right after a CR: an LF now would belong to it.
  bool AfterCr() const { return afterCr_; }
  // Forgets a CR whose LF has been taken some other way.
  void ForgetCr() { afterCr_ = false; }

 private:
  bool afterCr_ = false;
};

}  // namespace platform
