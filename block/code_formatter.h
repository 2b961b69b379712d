// TVLMCodeFormatter: cuts the text of a stored procedure or trigger into
// tokens whose texts join back into the text, and works on top of them: it
// turns a body into a stub (everything between the outer BEGIN and END
// commented out with $$VLM$$ markers, a placeholder statement in its place),
// restores such a body, and splits a procedure text into its parts. A stub
// keeps an object's interface while its body refers to nothing, so it can be
// created before the objects the body uses.
#pragma once

#include <string>

#include "platform/rtl/string_list.h"

namespace quaver {

// Token kinds, the codes the token list carries as its objects.
enum TVLMTokenKind : int {
  tkEnd = 1,  // end of the text; never stored
  tkWord = 2,
  tkQuotedIdent = 3,
  tkString = 4,
  tkMinus = 5,
  tkOpenParen = 7,
  tkCloseParen = 8,
  tkComma = 9,
  tkColon = 10,
  tkSemicolon = 11,
  tkDot = 12,
  tkBlockComment = 13,
  tkEquals = 14,
  tkSlash = 15,
  tkOther = 16,
  tkBlanks = 17,
  tkLineComment = 18,
  tkNotEqual = 22,
  tkGreater = 23,
  tkGreaterEqual = 24,
  tkLess = 25,
  tkLessEqual = 26,
};

class TVLMCodeFormatter {
 public:
  // The text to work on; CommentBody and UnCommentBody leave their result here.
  std::string InputText;

  // Replaces the token list by the tokens of InputText.
  void Tokenize();
  // Reads the token at the position, appends it and answers its kind; runs
  // of blanks and line comments are stored and the token after them read at
  // once. tkEnd at the end of the text.
  int NextToken();

  int TokenCount() const { return tokens_.Count(); }
  // The text of a token; empty outside the list.
  std::string Token(int index) const;
  TVLMTokenKind TokenKind(int index) const;

  void CommentBody(bool isTrigger);
  void UnCommentBody(bool isTrigger);
  // Raises EListError when the text has no BEGIN or no AS.
  void SplitHeader(std::string& inputParams, std::string& returnsPart, std::string& declarations,
                   std::string& body);

  // Empties the input text, the work text and the token list.
  void Clear();

 private:
  char At(size_t pos) const { return pos < work_.size() ? work_[pos] : '\0'; }
  int ReadToken();
  // Stores the text from the position to end and moves there.
  int Store(size_t end, int kind);
  int ReadBlanks();
  int ReadLineComment();
  int ReadBlockComment();
  int ReadQuoted(char quote, int kind);
  int ReadWord();
  int ReadOperator();

  int FirstToken(const std::string& word) const;
  int LastToken(const std::string& word) const;
  std::string JoinTokens(int from, int to) const;
  bool BodyIsPlaceholder(int begin, int end, const std::string& pattern) const;
  std::string CommentedTokens(int begin, int end) const;
  // The tokens from index to the end, removed from the list.
  std::string CutFrom(int index);

  std::string work_;
  size_t pos_ = 0;
  TStringList tokens_;
};

// The process-wide formatter; each routine clears it when done.
// The trimmed stub of a procedure text.
std::string CommentProcedureBody(const std::string& text);
std::string CommentTriggerBody(const std::string& text);
std::string UnCommentProcedureBody(const std::string& text);
std::string UnCommentTriggerBody(const std::string& text);
// Params from the first "(" up to RETURNS (or AS), Returns after RETURNS up
// to AS, Declarations after AS up to BEGIN, Body from BEGIN to the end.
void SplitProcedureText(const std::string& text, std::string& params, std::string& returns, std::string& declarations,
                        std::string& body);

}  // namespace quaver
