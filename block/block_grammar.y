/* The grammar of the block language: client blocks (EXECUTE VLMBLOCK),
   EXECUTE BLOCK, procedures, triggers and views. Every action calls a named
   builder of parse_actions.h; values and locations are token ordinals. */

%require "3.8"
%define api.pure full
%define api.prefix {blockyy}
/* Every reduction sees its look-ahead, so "the next token" of an action is
   always the token read last. */
%define lr.default-reduction accepting
%locations
%expect 5
%param {quaver::TParseState* ps}

%code requires {
#include "block/parse_actions.h"
#define BLOCKYYLTYPE quaver::TTokenSpan
#define BLOCKYYLTYPE_IS_DECLARED 1
}

%code {
/* The stacks start at their limit, so they never grow and never need
   freeing. */
#define YYMAXDEPTH 4096
#define YYINITDEPTH 4096
#define YYSTACK_USE_ALLOCA 1
#define YYLLOC_DEFAULT(Cur, Rhs, N)                       \
  do {                                                    \
    if (N) {                                              \
      (Cur).First = YYRHSLOC(Rhs, 1).First;               \
      (Cur).Last = YYRHSLOC(Rhs, N).Last;                 \
    } else {                                              \
      (Cur).First = YYRHSLOC(Rhs, 0).Last + 1;            \
      (Cur).Last = YYRHSLOC(Rhs, 0).Last;                 \
    }                                                     \
  } while (0)
/* The driver's errors see the state they happened in. */
#define blockyyerror(loc, ps, msg) quaver::ParserDriverError(*(ps), (msg), yystate)

static int blockyylex(BLOCKYYSTYPE* value, BLOCKYYLTYPE* loc, quaver::TParseState* ps) {
  int32_t ordinal;
  int code = ps->NextToken(ordinal);
  value->Int = ordinal;
  loc->First = loc->Last = ordinal;
  return code;
}
using namespace quaver;
}

%union { int Int; }

%token <Int> K_ALL 257 K_ALTER 258 K_AND 259 K_ANY 260 K_AS 261 K_ASC 262 K_AVG 263 K_BEGIN 264
%token <Int> K_BETWEEN 265 K_BLOB 266 K_BY 267 K_CAST 268 K_CHARACTER 269 K_COLLATE 270
%token <Int> K_CONTAINING 271 K_COUNT 272 K_CREATE 273 K_CURRENT 274 K_CURSOR 275 K_DATE 276
%token <Int> K_DECIMAL 278 K_DECLARE 279 K_DELETE 280 K_DESC 281 K_DISTINCT 282 K_DO 283
%token <Int> K_ELSE 284 K_END 285 K_ESCAPE 286 K_EXCEPTION 287 K_EXECUTE 288 K_EXISTS 289
%token <Int> K_EXIT 290 K_FOR 291 K_FROM 292 K_FULL 293 K_GDSCODE 294 K_GEN_ID 295 K_GROUP 296
%token <Int> K_HAVING 297 K_IF 298 K_IN 299 K_INNER 300 K_INDEX 301 K_INSERT 302 K_INTEGER 303
%token <Int> K_INTO 304 K_IS 305 K_JOIN 306 K_CHAR 307 K_DOUBLE 308 K_FLOAT 309 K_LONG 310
%token <Int> K_NULL 311 K_NUMERIC 312 K_UPPER 313 K_VALUE 314 K_LEFT 315 K_LIKE 316 K_MAX 317
%token <Int> K_MERGE 318 K_MIN 319 K_NATIONAL 320 K_NATURAL 321 K_NCHAR 322 K_NOT 323 K_OF 324
%token <Int> K_ON 325 K_OR 326 K_ORDER 327 K_OUTER 328 K_PLAN 329 K_POST_EVENT 330
%token <Int> K_PRECISION 331 K_PROCEDURE 332 K_REAL 333 K_RETURNING_VALUES 334 K_RETURNS 335
%token <Int> K_RIGHT 336 K_SEGMENT 337 K_SELECT 338 K_SET 339 K_SINGULAR 340 K_SIZE 341
%token <Int> K_SMALLINT 342 K_SOME 343 K_SORT 344 K_SQLCODE 345 K_STARTING 346 K_SUB_TYPE 347
%token <Int> K_SUSPEND 348 K_SUM 349 K_THEN 350 K_UNION 351 K_UPDATE 352 K_USER 353
%token <Int> K_VALUES 354 K_VARCHAR 355 K_VARIABLE 356 K_VARYING 357 K_WHEN 358 K_WHERE 359
%token <Int> K_WHILE 360 K_WITH 361 K_TRIGGER 362 K_ACTIVE 363 K_INACTIVE 364 K_BEFORE 365
%token <Int> K_AFTER 366 K_POSITION 367
%token <Int> FLOATNUM 368 INTNUM 369 IDENT 370 STRING 371 CONCAT 373 GREATEREQUAL 374
%token <Int> LESSEQUAL 375 NOTEQUAL 376 NOTGREATER 377 NOTLESS 378 LOOSEWORD 380
%token <Int> K_TIMESTAMP 381 K_TIME 382 K_EXTRACT 383 K_YEAR 384 K_MONTH 385 K_DAY 386
%token <Int> K_HOUR 387 K_MINUTE 388 K_SECOND 389 K_WEEKDAY 390 K_YEARDAY 391
%token <Int> K_CURRENT_DATE 392 K_CURRENT_TIME 393 K_CURRENT_TIMESTAMP 394 K_INT 395 K_VIEW 396
%token <Int> K_CHECK 397 K_OPTION 398 K_CURRENT_USER 399 K_CURRENT_ROLE 400 K_BREAK 401
%token <Int> K_FIRST 402 K_SKIP 403 K_SUBSTRING 404 K_ROWS 405 K_TO 406 K_PERCENT 407 K_TIES 408
%token <Int> K_BIGINT 409 K_DEFAULT 412 K_ROWS_AFFECTED 413 K_NULLIF 414 K_COALESCE 415
%token <Int> K_NULLS 416 K_LAST 417 K_CASE 418 K_IIF 419 K_BOOLEAN 420 K_TRUE 421 K_FALSE 422
%token <Int> K_UNKNOWN 423 K_GLOBAL 424 K_TEMPORARY 425 K_PRESERVE 426 K_LEAVE 427 K_LOCK 428
%token <Int> K_INSERTING 429 K_DELETING 430 K_UPDATING 431 K_STATEMENT 432 K_MONEY 433
%token <Int> K_NMONEY 434 K_ROW_COUNT 435 K_CURRENT_TRANSACTION 436 K_CURRENT_CONNECTION 437
%token <Int> K_SAVEPOINT 438 K_RELEASE 439 K_ROLLBACK 440 K_WORK 441 K_GENERATOR 442
%token <Int> K_STATISTICS 443 DOUBLEEQUAL 444 K_TRIM 445 K_PAD 446 K_LEADING 447 K_TRAILING 448
%token <Int> K_BOTH 449 K_CONNECTION 450 K_USE 451 K_VLMBLOCK 452 K_CLOSE 453 K_PASSWORD 454
%token <Int> K_NAMES 455 K_DBNAME 456 K_CLIENTLIB 457 K_DATABASE 458 K_PAGE_SIZE 459 K_COMMIT 460
%token <Int> K_SQL_DIALECT 461 K_DROP 462 K_VARIANT 463 K_OPEN 464 K_FETCH 465 K_TRY 466
%token <Int> K_FINALLY 467 K_EXPORT 468 K_RETURNING 469 K_BLOCK 470 K_EXCEPT 471 K_RAISE 472
%token <Int> K_CROSS 473 K_TYPE 474 K_MATCHING 476 K_MATCHED 477 K_USING 478 K_CONNECT 479
%token <Int> K_DISCONNECT 480 K_TRANSACTION 481 K_START 482 K_FOREACH 483 K_KEY 484 APPEND 485
%token <Int> K_DATEDIFF 486 K_DATEADD 487
%token <Int> ';' ',' '(' ')' '=' '<' '>' '+' '-' '*' '/' '.' ':' '[' ']' '?'

%nterm <Int> statement stmt_start part_mark opt_not trigger_events trigger_event opt_sign if_head try_head
%nterm <Int> value primary opt_distinct opt_alias opt_returning foreach_key select opt_order_by call_head
%nterm <Int> declared_name trim_side

%left K_OR
%left K_AND
%precedence K_NOT
%left '+' '-'
%left '*' '/'
%left CONCAT
%precedence K_COLLATE
%precedence K_THEN
%precedence K_ELSE

%%

text
  : text_form
  ;

text_form
  : K_EXECUTE K_VLMBLOCK { ClientBlockHeader(*ps); } opt_block_name opt_in_params opt_returns
    block_options as_keyword declarations body
  | K_EXECUTE K_BLOCK { ExecuteBlockHeader(*ps); } opt_in_params opt_returns as_keyword declarations body
  | procedure_head opt_in_params opt_returns as_keyword declarations body
  | trigger_head as_keyword declarations body
  | K_CREATE K_VIEW IDENT { SetObjectName(*ps, $3); } opt_view_columns K_AS view_select
  ;

create_or_alter
  : K_CREATE
  | K_CREATE K_OR K_ALTER
  | K_ALTER
  ;

procedure_head
  : create_or_alter K_PROCEDURE IDENT { SetObjectName(*ps, $3); }
  ;

trigger_head
  : create_or_alter K_TRIGGER IDENT K_FOR IDENT opt_active trigger_type opt_position
    { TableTrigger(*ps, $3, $5); }
  | create_or_alter K_TRIGGER IDENT opt_active K_ON database_event opt_position
    { DatabaseTrigger(*ps, $3); }
  | create_or_alter K_TRIGGER IDENT opt_active opt_trigger_type opt_position { SetObjectName(*ps, $3); }
  ;

opt_trigger_type
  : %empty
  | trigger_type
  ;

opt_active
  : %empty
  | K_ACTIVE { SetTriggerActive(*ps, true); }
  | K_INACTIVE { SetTriggerActive(*ps, false); }
  ;

trigger_type
  : K_BEFORE trigger_events { SetTriggerType(*ps, false, $2); }
  | K_AFTER trigger_events { SetTriggerType(*ps, true, $2); }
  ;

trigger_events
  : trigger_event
  | trigger_events K_OR trigger_event { $$ = $1 | $3; }
  ;

trigger_event
  : K_INSERT { $$ = 1; }
  | K_UPDATE { $$ = 2; }
  | K_DELETE { $$ = 4; }
  ;

database_event
  : K_CONNECT { SetDatabaseEvent(*ps, 8192); }
  | K_DISCONNECT { SetDatabaseEvent(*ps, 8193); }
  | K_TRANSACTION K_START { SetDatabaseEvent(*ps, 8194); }
  | K_TRANSACTION K_COMMIT { SetDatabaseEvent(*ps, 8195); }
  | K_TRANSACTION K_ROLLBACK { SetDatabaseEvent(*ps, 8196); }
  ;

opt_position
  : %empty
  | K_POSITION INTNUM { SetTriggerPosition(*ps, $2); }
  ;

opt_block_name
  : %empty
  | IDENT
  ;

opt_in_params
  : %empty
  | '(' { ps->DeclKind = 1; } parameter_list ')'
  ;

opt_returns
  : %empty
  | K_RETURNS '(' { ps->DeclKind = 2; } parameter_list ')'
  ;

parameter_list
  : parameter
  | parameter_list ',' parameter
  ;

parameter
  : declared_name var_tail { EndVarDeclaration(*ps, @1.First); }
  ;

block_options
  : %empty
  | block_options K_OPTION IDENT { AddBlockOption(*ps, $3); }
  ;

as_keyword
  : K_AS { ps->DeclKind = 0; }
  ;

declarations
  : %empty
  | declarations declaration
  ;

declaration
  : K_DECLARE K_VARIABLE declared_name var_tail ';' { EndVarDeclaration(*ps, @3.First); }
  | K_DECLARE declared_name var_tail ';' { EndVarDeclaration(*ps, @2.First); }
  | K_DECLARE declared_name K_CURSOR K_FOR '(' { BeginCursor(*ps, $5); } select ')' ';'
    { EndCursor(*ps, $2, $8); }
  ;

declared_name
  : IDENT { ps->NamePos = ps->Start($1); $$ = $1; }
  ;

var_tail
  : { BeginVarDeclaration(*ps); } opt_type opt_default opt_comment
  ;

opt_type
  : %empty
  | data_type
  ;

opt_default
  : %empty
  | K_DEFAULT value { DefaultValue(*ps, @2); }
  | '=' value { DefaultValue(*ps, @2); }
  | '=' '?' IDENT { DefaultValue(*ps, @2); }
  ;

opt_comment
  : %empty
  | IDENT STRING { DeclarationComment(*ps, $1, $2); }
  ;

/* Types */

data_type
  : K_SMALLINT { SetType(*ps, tcSmallint); }
  | K_INTEGER { SetType(*ps, tcInteger); }
  | K_INT { SetType(*ps, tcInteger); }
  | K_BIGINT { SetBigintType(*ps, $1); }
  | K_NUMERIC opt_precision { SetExactType(*ps, 1); }
  | K_DECIMAL opt_precision { SetExactType(*ps, 2); }
  | K_MONEY opt_money_scale { SetMoneyType(*ps, 5, $1); }
  | K_NMONEY opt_money_scale { SetMoneyType(*ps, 4, $1); }
  | K_REAL { SetType(*ps, tcFloat); }
  | K_FLOAT { SetType(*ps, tcFloat); }
  | K_FLOAT '(' INTNUM ')' { SetFloatType(*ps, $3); }
  | K_LONG K_FLOAT { SetType(*ps, tcDouble); }
  | K_DOUBLE K_PRECISION { SetType(*ps, tcDouble); }
  | K_DATE { SetDateType(*ps, tcDate); }
  | K_TIME { SetTimeType(*ps, $1); }
  | K_TIMESTAMP { SetType(*ps, tcTimestamp); }
  | character_type opt_charset
  | national_type opt_charset
  | K_BLOB blob_subtype blob_segment opt_charset { SetBlobType(*ps); }
  | K_BLOB '(' INTNUM ')' { SetBlobType(*ps); SetLength(*ps, $3); }
  | K_BLOB '(' INTNUM ',' opt_sign INTNUM ')' { SetBlobType(*ps); SetLength(*ps, $3); SetSubType(*ps, $5, $6); }
  | K_BLOB '(' ',' opt_sign INTNUM ')' { SetBlobType(*ps); SetSubType(*ps, $4, $5); }
  | K_BOOLEAN { SetBooleanType(*ps, $1); }
  | K_VARIANT { SetVariantType(*ps, $1); }
  | K_TYPE K_OF IDENT { SetDomainType(*ps, $3, true); }
  | IDENT { SetDomainType(*ps, $1, false); }
  | IDENT '(' enum_names ')' { SetEnumType(*ps, $1); }
  ;

opt_precision
  : %empty { SetPrecision(*ps, -1, 0); }
  | '(' INTNUM ')' { SetPrecision(*ps, $2, 0); }
  | '(' INTNUM ',' INTNUM ')' { SetPrecision(*ps, $2, $4); }
  ;

opt_money_scale
  : %empty
  | '(' INTNUM ')' { SetScale(*ps, $2); }
  ;

character_type
  : char_word { SetCharType(*ps, tcChar, 0); }
  | char_word '(' INTNUM ')' { SetCharType(*ps, tcChar, $3); }
  | K_VARCHAR '(' INTNUM ')' { SetCharType(*ps, tcVarchar, $3); }
  | char_word K_VARYING '(' INTNUM ')' { SetCharType(*ps, tcVarchar, $4); }
  ;

char_word
  : K_CHAR
  | K_CHARACTER
  ;

national_type
  : national_word { SetCharType(*ps, tcChar, 0); SetNational(*ps); }
  | national_word '(' INTNUM ')' { SetCharType(*ps, tcChar, $3); SetNational(*ps); }
  | national_word K_VARYING '(' INTNUM ')' { SetCharType(*ps, tcVarchar, $4); SetNational(*ps); }
  ;

national_word
  : K_NCHAR
  | K_NATIONAL K_CHAR
  | K_NATIONAL K_CHARACTER
  ;

opt_charset
  : %empty
  | K_CHARACTER K_SET IDENT { SetCharacterSet(*ps, $3); }
  ;

blob_subtype
  : %empty
  | K_SUB_TYPE opt_sign INTNUM { SetSubType(*ps, $2, $3); }
  | K_SUB_TYPE IDENT { SetSubTypeName(*ps, $2); }
  ;

blob_segment
  : %empty
  | K_SEGMENT K_SIZE INTNUM { SetLength(*ps, $3); }
  ;

opt_sign
  : %empty { $$ = 1; }
  | '-' { $$ = -1; }
  ;

enum_names
  : STRING { AddEnumName(*ps, $1); }
  | enum_names ',' STRING { AddEnumName(*ps, $3); }
  ;

/* Statements */

body
  : statement
  ;

statement
  : stmt_start statement_form { $$ = $1; }
  ;

stmt_start
  : %empty { $$ = StartStatement(*ps); }
  ;

part_mark
  : %empty { $$ = StatementMark(*ps); }
  ;

statement_form
  : K_BEGIN { DropBeginStatement(*ps); } statement_list K_END opt_end_semicolon
  | simple_statement
  | compound_statement
  | IDENT ':' { SetLoopLabel(*ps, $1); } loop_statement
  ;

opt_end_semicolon
  : %empty
  | ';' { SemicolonAfterEnd(*ps, $1); }
  ;

statement_list
  : %empty { EmptyStatement(*ps); }
  | statement_sequence
  ;

statement_sequence
  : statement
  | statement_sequence statement
  ;

opt_statements
  : %empty
  | statement_sequence
  ;

compound_statement
  : if_head statement %prec K_THEN { CloseIf(*ps, $2, -1); }
  | if_head statement K_ELSE statement { CloseIf(*ps, $2, $4); }
  | loop_statement
  | K_WHEN { OpenCompound(*ps); } when_conditions K_DO { EndHeader(*ps, $4); } statement
    { CloseWhen(*ps, $6); }
  | try_head K_EXCEPT part_mark opt_statements K_END opt_end_semicolon
    { CloseTry(*ps, skTryExcept, $1, $3); }
  | try_head K_FINALLY part_mark opt_statements try_marker K_END opt_end_semicolon
    { CloseTry(*ps, skTryFinally, $1, $3); }
  | K_CASE { OpenCompound(*ps); } expression_start value { ExpressionEnd(*ps, @4); } K_OF
    { EndHeader(*ps, $6); } case_branches K_END { CloseCase(*ps); }
  ;

if_head
  : K_IF { OpenCompound(*ps); } '(' expression_start condition ')' K_THEN
    { ExpressionEnd(*ps, @5); EndHeader(*ps, $7); }
  ;

try_head
  : K_TRY { OpenCompound(*ps); EndHeader(*ps, $1); } part_mark opt_statements { $$ = $3; }
  ;

try_marker
  : %empty { TryMarker(*ps); }
  ;

case_branches
  : case_branch
  | case_branches case_branch
  ;

case_branch
  : { SuppressCode(*ps, true); } value { SuppressCode(*ps, false); } ':' statement
  ;

loop_statement
  : K_WHILE { OpenCompound(*ps); } '(' expression_start condition ')' K_DO
    { ExpressionEnd(*ps, @5); EndHeader(*ps, $7); } statement { CloseLoop(*ps, skWhile, $9); }
  | K_FOR { OpenCompound(*ps); } for_rest
  | K_FOREACH { OpenCompound(*ps); } '(' IDENT K_AS IDENT foreach_key foreach_skip ')' K_DO
    { ForEachHeader(*ps, $1, $4, $6, $7, $10); } statement { CloseLoop(*ps, skForEach, $12); }
  ;

for_rest
  : select for_select_tail K_DO { ForSelectHeader(*ps, @1, $3); } statement
    { CloseLoop(*ps, skForSelect, $5); }
  | with_select for_select_tail K_DO { ForSelectHeader(*ps, @1, $3); } statement
    { CloseLoop(*ps, skForSelect, $5); }
  | K_EXECUTE K_STATEMENT { ExecuteStatementGuard(*ps, $1); } expression_start value
    { ExpressionEnd(*ps, @5); } execute_statement_tail K_DO { EndHeader(*ps, $8); } statement
    { CloseLoop(*ps, skForExecuteStatement, $10); }
  | IDENT '=' { ForToStart(*ps, $1 - 1, $1); } value K_TO { ForToLimit(*ps); } value K_DO
    { EndHeader(*ps, $8); } statement { CloseLoop(*ps, skForTo, $10); }
  ;

for_select_tail
  : into_or_dataset opt_as_cursor
  | opt_as_cursor
  ;

opt_as_cursor
  : %empty
  | K_AS K_CURSOR IDENT
  ;

foreach_key
  : %empty { $$ = 0; }
  | K_KEY IDENT { $$ = $2; }
  | K_INDEX IDENT { $$ = $2; }
  ;

foreach_skip
  : %empty
  | K_SKIP K_NULLS { SetStatementFlag(*ps, sfSkipNulls); }
  ;

when_conditions
  : when_condition
  | when_conditions ',' when_condition
  ;

when_condition
  : K_SQLCODE opt_sign INTNUM { WhenSqlCode(*ps, $2, $3); }
  | K_GDSCODE IDENT { WhenGdsCode(*ps, $2); }
  | K_EXCEPTION IDENT { WhenException(*ps, $2); }
  | K_ANY { WhenAny(*ps); }
  ;

simple_statement
  : assignment_target '=' { BeginAssignmentValue(*ps); } condition ';'
    { EndAssignment(*ps, @4, $5, false); }
  | assignment_target APPEND { BeginAssignmentValue(*ps); } condition ';'
    { EndAssignment(*ps, @4, $5, true); }
  | IDENT '(' { BeginCallStatement(*ps, $1); } call_arguments ')' { EndCall(*ps, $1, $5); } ';'
    { EndCallStatement(*ps, $7); }
  | IDENT ';' { WordStatement(*ps, $1, $2); }
  | K_BREAK ';' { FinishStatement(*ps, skBreak, $2); }
  | K_LEAVE ';' { FinishStatement(*ps, skBreak, $2); }
  | K_LEAVE IDENT ';' { SetStatementName(*ps, $2); FinishStatement(*ps, skBreak, $3); }
  | K_EXIT ';' { FinishStatement(*ps, skExit, $2); }
  | K_SUSPEND ';' { Suspend(*ps, $1, $2); }
  | K_EXCEPTION IDENT ';' { SetStatementName(*ps, $2); FinishStatement(*ps, skException, $3); }
  | K_EXCEPTION IDENT expression_start value ';' { ExceptionWithMessage(*ps, $1, $2, @4, $5); }
  | K_EXCEPTION ';' { ReRaise(*ps, $1, $2); }
  | K_RAISE ';' { FinishStatement(*ps, skRaise, $2); }
  | K_POST_EVENT expression_start value ';' { ExpressionEnd(*ps, @3); FinishStatement(*ps, sk8, $4); }
  | select into_or_dataset ';' { SqlEnd(*ps, @1); FinishStatement(*ps, skSelect, $3); }
  | select ';' { SelectWithoutTarget(*ps, @1, skSelect, $2); }
  | select K_EXPORT K_AS IDENT K_INTO { ExportStart(*ps, @1, $4); } value IDENT
    { ExportOptions(*ps, $8); } value ';' { EndExport(*ps, $11); }
  | with_select into_or_dataset ';' { SqlEnd(*ps, @1); FinishStatement(*ps, skWith, $3); }
  | with_select ';' { SelectWithoutTarget(*ps, @1, skWith, $2); }
  | delete_statement ';' { FinishStatement(*ps, skDelete, $2); }
  | insert_statement ';' { FinishStatement(*ps, skInsert, $2); }
  | update_statement ';' { FinishStatement(*ps, skUpdate, $2); }
  | update_or_insert_statement ';' { FinishStatement(*ps, skUpdateOrInsert, $2); }
  | merge_statement ';' { FinishStatement(*ps, skMerge, $2); }
  | K_EXECUTE K_PROCEDURE IDENT expression_start procedure_arguments { ExpressionEnd(*ps, @5); }
    opt_returning_values ';' { ExecuteProcedure(*ps, $3, $8); }
  | K_EXECUTE K_STATEMENT { ExecuteStatementGuard(*ps, $1); } expression_start value
    { ExpressionEnd(*ps, @5); } execute_statement_tail ';' { FinishStatement(*ps, skExecuteStatement, $8); }
  | K_EXECUTE K_VLMBLOCK IDENT expression_start procedure_arguments { ExpressionEnd(*ps, @5); }
    opt_returning_values ';' { ExecuteVLMBlock(*ps, $1, $3, $8, true); }
  | K_CREATE K_VLMBLOCK IDENT expression_start procedure_arguments { ExpressionEnd(*ps, @5); }
    opt_returning_values ';' { ExecuteVLMBlock(*ps, $1, $3, $8, false); }
  | K_SAVEPOINT IDENT ';' { SavepointStatement(*ps, skSavepoint, $1, $2, $3); }
  | K_RELEASE K_SAVEPOINT IDENT ';' { SavepointStatement(*ps, skReleaseSavepoint, $1, $3, $4); }
  | K_ROLLBACK opt_work K_TO K_SAVEPOINT IDENT ';' { SavepointStatement(*ps, skRollback, $1, $5, $6); }
  | K_ROLLBACK ';' { ClientStatement(*ps, skRollback, $1, $2); }
  | K_SET K_GENERATOR IDENT K_TO expression_start value ';'
    { ExpressionEnd(*ps, @6); YaffilStatement(*ps, skSetGenerator, $1, $3, $7); }
  | K_SET K_STATISTICS K_INDEX IDENT ';' { YaffilStatement(*ps, skSetStatistics, $1, $4, $5); }
  | K_OPEN IDENT ';' { CursorStatement(*ps, skOpenCursor, $1, $2, $3); }
  | K_FETCH IDENT K_INTO into_list ';' { CursorStatement(*ps, skFetchCursor, $1, $2, $5); }
  | K_FETCH IDENT as_dataset ';' { CursorStatement(*ps, skFetchCursor, $1, $2, $4); }
  | K_CLOSE IDENT ';' { CursorStatement(*ps, skCloseCursor, $1, $2, $3); }
  | K_CLOSE IDENT IDENT ';' { CloseDataset(*ps, $1, $2, $3, $4); }
  | K_CLOSE K_CONNECTION IDENT ';' { ConnectionStatement(*ps, skCloseConnection, $3, $4); }
  | K_USE IDENT ';' { ConnectionStatement(*ps, skUseConnection, $2, $3); }
  | K_USE K_DEFAULT ';' { UseDefault(*ps, $3); }
  | K_COMMIT ';' { FinishStatement(*ps, skCommit, $2); }
  | K_CREATE K_DATABASE STRING database_options ';' { DatabaseStatement(*ps, skCreateDatabase, $3, $5); }
  | K_DROP K_DATABASE STRING database_options ';' { DatabaseStatement(*ps, skDropDatabase, $3, $5); }
  | K_CREATE K_CONNECTION IDENT connection_options ';' { CreateConnection(*ps, $3, $5); }
  ;

opt_work
  : %empty
  | K_WORK
  ;

assignment_target
  : IDENT { AssignTarget(*ps, $1); }
  | IDENT '.' IDENT { AssignQualifiedTarget(*ps, $1, $3); }
  | IDENT '[' { BeginTargetIndex(*ps, $1); } index_list ']' { EndIndex(*ps); }
  ;

index_list
  : value
  | index_list ',' value
  ;

expression_start
  : %empty { ExpressionStart(*ps); }
  ;

procedure_arguments
  : %empty
  | argument_values
  | '(' argument_values ')'
  | '(' ')'
  ;

argument_values
  : value { CountArgument(*ps); }
  | argument_values ',' value { CountArgument(*ps); }
  ;

opt_returning_values
  : %empty
  | K_RETURNING_VALUES into_list
  | K_RETURNING_VALUES '(' into_list ')'
  ;

execute_statement_tail
  : opt_into_or_dataset opt_values_name
  ;

opt_into_or_dataset
  : %empty
  | into_or_dataset
  ;

opt_values_name
  : %empty
  | K_VALUES IDENT { SetTargetName(*ps, $2); }
  | K_VALUES ':' IDENT { SetTargetName(*ps, $3); }
  ;

into_or_dataset
  : K_INTO into_list
  | as_dataset
  ;

as_dataset
  : K_AS IDENT IDENT { AsDataset(*ps, $1, $2, $3); }
  ;

into_list
  : into_item
  | into_list ',' into_item
  ;

into_item
  : ':' IDENT { AssignVariable(*ps, $2); }
  | ':' IDENT LOOSEWORD
  | IDENT { AssignVariable(*ps, $1); }
  | ':' IDENT '.' IDENT { AssignQualified(*ps, $2, $4); }
  | IDENT '.' IDENT { AssignQualified(*ps, $1, $3); }
  ;

database_options
  : database_option
  | database_options database_option
  ;

database_option
  : K_USER STRING { AddParameter(*ps, "user", $2); }
  | K_PASSWORD STRING { AddParameter(*ps, "password", $2); }
  | K_PAGE_SIZE opt_equals INTNUM { AddParameter(*ps, "page_size", $3); }
  | K_SQL_DIALECT INTNUM { AddParameter(*ps, "dialect", $2); }
  | K_DEFAULT K_CHARACTER K_SET IDENT { AddParameter(*ps, "lc_ctype", $4); }
  | K_CLIENTLIB STRING { AddParameter(*ps, "clientlib", $2); }
  ;

opt_equals
  : %empty
  | '='
  ;

connection_options
  : connection_option
  | connection_options connection_option
  ;

connection_option
  : K_DBNAME STRING { AddParameter(*ps, "dbname", $2); }
  | K_USER STRING { AddParameter(*ps, "user", $2); }
  | K_PASSWORD STRING { AddParameter(*ps, "password", $2); }
  | K_NAMES IDENT { AddParameter(*ps, "lc_ctype", $2); }
  | K_SQL_DIALECT INTNUM { AddParameter(*ps, "dialect", $2); }
  | K_CLIENTLIB STRING { AddParameter(*ps, "clientlib", $2); }
  ;

/* DML */

delete_statement
  : K_DELETE { SqlStatementStart(*ps, $1, skDelete); } K_FROM dml_table opt_table_alias delete_where opt_plan
    opt_order_by opt_rows opt_returning { DmlEnd(*ps, @$, $10); }
  ;

delete_where
  : %empty { MissingWhere(*ps); }
  | where_clause
  | K_WHERE K_CURRENT K_OF IDENT { SetStatementFlag(*ps, sfWhere); }
  ;

update_statement
  : K_UPDATE { SqlStatementStart(*ps, $1, skUpdate); } dml_table opt_table_alias K_SET set_list delete_where
    opt_plan opt_order_by opt_rows opt_returning { DmlEnd(*ps, @$, $11); }
  ;

set_list
  : set_item
  | set_list ',' set_item
  ;

set_item
  : IDENT { AddColumnName(*ps, $1); } '=' value
  | IDENT '.' IDENT { AddColumnName(*ps, $3); } '=' value
  ;

insert_statement
  : K_INSERT { SqlStatementStart(*ps, $1, skInsert); } K_INTO dml_table opt_column_list insert_source
    opt_returning { DmlEnd(*ps, @$, $7); }
  ;

insert_source
  : K_VALUES '(' value_list ')'
  | K_VALUES ':' IDENT { InsertRecord(*ps, $3); }
  | select { InsertSelect(*ps, @1, $1); }
  | K_DEFAULT K_VALUES { GuardVersions(*ps, $1, {0, 12}); }
  ;

update_or_insert_statement
  : K_UPDATE K_OR K_INSERT { SqlStatementStart(*ps, $3, skUpdateOrInsert); } K_INTO dml_table opt_column_list
    K_VALUES '(' value_list ')' opt_matching opt_returning { DmlEnd(*ps, @$, $13); }
  ;

opt_matching
  : %empty
  | K_MATCHING '(' column_names ')'
  ;

merge_statement
  : K_MERGE { SqlStatementStart(*ps, $1, skMerge); } K_INTO dml_table opt_table_alias K_USING merge_source
    K_ON condition merge_whens { DmlEnd(*ps, @$, 0); }
  ;

merge_source
  : IDENT opt_table_alias { AddTable(*ps, $1); }
  | '(' select ')' opt_as IDENT { OrderByGuard(*ps, $2); }
  ;

merge_whens
  : merge_when
  | merge_whens merge_when
  ;

merge_when
  : K_WHEN K_MATCHED K_THEN K_UPDATE K_SET set_list { SetStatementFlag(*ps, sfMatched); }
  | K_WHEN K_NOT K_MATCHED K_THEN K_INSERT opt_column_list K_VALUES '(' value_list ')'
    { SetStatementFlag(*ps, sfNotMatched); }
  ;

dml_table
  : IDENT { AddTable(*ps, $1); }
  | IDENT '.' IDENT { QualifiedTable(*ps, $1, $3); }
  ;

opt_table_alias
  : %empty
  | IDENT
  | K_AS IDENT
  ;

opt_column_list
  : %empty
  | '(' column_names ')'
  ;

column_names
  : column_name
  | column_names ',' column_name
  ;

column_name
  : IDENT { AddColumnName(*ps, $1); }
  | IDENT '.' IDENT { AddColumnName(*ps, $3); }
  ;

opt_returning
  : %empty { $$ = 0; }
  | K_RETURNING { ReturningGuard(*ps, $1); } value_list K_INTO into_list { $$ = $4; }
  ;

/* Selects */

with_select
  : K_WITH { WithStart(*ps, $1); } common_tables select
  ;

common_tables
  : common_table
  | common_tables ',' common_table
  ;

common_table
  : IDENT opt_column_list K_AS '(' select ')' { AddCommonTable(*ps, $1); }
  | IDENT IDENT opt_column_list K_AS '(' select ')' { RecursiveCommonTable(*ps, $1, $2); }
  ;

select
  : union_list opt_order_by opt_rows opt_for_update select_tail { $$ = $2; }
  ;

union_list
  : select_core
  | union_list K_UNION opt_distinct select_core
  ;

select_core
  : K_SELECT { SelectStart(*ps); } opt_first opt_skip opt_distinct select_items K_FROM from_list
    opt_where opt_group_by opt_having opt_plan
  ;

opt_first
  : %empty
  | K_FIRST first_value
  ;

opt_skip
  : %empty
  | K_SKIP first_value
  ;

first_value
  : INTNUM
  | '(' value ')'
  | ':' IDENT { UseColonVariable(*ps, $1, $2); }
  | '?' { ClearLocal(*ps); }
  ;

opt_distinct
  : %empty { $$ = 0; }
  | K_DISTINCT { $$ = 1; }
  | K_ALL { $$ = 0; }
  ;

select_items
  : '*' { SelectAsterisk(*ps, $1); }
  | select_item_list
  ;

select_item_list
  : select_item
  | select_item_list ',' select_item
  ;

select_item
  : value opt_alias
  | IDENT '.' '*' { QualifiedAsterisk(*ps, $1); }
  ;

opt_alias
  : %empty { $$ = 0; }
  | IDENT
  | K_AS IDENT { $$ = $2; }
  ;

from_list
  : from_item
  | from_list ',' from_item
  ;

from_item
  : table_reference
  | from_item join_kind K_JOIN table_reference join_condition
  | from_item K_CROSS K_JOIN table_reference { GuardVersions(*ps, $2, {0, 9, 12}); }
  | from_item K_NATURAL K_JOIN table_reference { GuardVersions(*ps, $2, {0, 12}); }
  ;

join_kind
  : %empty
  | K_INNER
  | K_LEFT opt_outer
  | K_RIGHT opt_outer
  | K_FULL opt_outer
  ;

opt_outer
  : %empty
  | K_OUTER
  ;

join_condition
  : K_ON condition
  | K_USING '(' plain_columns ')' { GuardVersions(*ps, $1, {0, 12}); }
  ;

table_reference
  : IDENT opt_source_alias { AddTable(*ps, $1); }
  | IDENT K_AS IDENT { AddTable(*ps, $1); }
  | IDENT K_AS IDENT IDENT { TableBeforeDataset(*ps, $1, $2, $3, $4); }
  | IDENT '(' procedure_source_arguments ')' opt_source_alias { AddTable(*ps, $1); }
  | '(' select ')' opt_as IDENT opt_view_columns { DerivedTable(*ps, $1, false, $2); }
  | '(' with_select ')' opt_as IDENT opt_view_columns { DerivedTable(*ps, $1, true, 0); }
  | '(' from_item ')'
  ;

/* "T AS DATASET D" at the end of a select binds a dataset rather than
   naming an alias. */
opt_source_alias
  : %empty
  | IDENT
  ;

procedure_source_arguments
  : %empty
  | value_list
  ;

opt_as
  : %empty
  | K_AS
  ;

opt_where
  : %empty
  | where_clause
  ;

where_clause
  : K_WHERE { SetStatementFlag(*ps, sfWhere); } condition
  ;

opt_group_by
  : %empty
  | K_GROUP K_BY group_items
  ;

group_items
  : group_item
  | group_items ',' group_item
  ;

group_item
  : value { GroupItem(*ps, $1); }
  ;

opt_having
  : %empty
  | K_HAVING condition
  ;

opt_plan
  : %empty
  | K_PLAN plan_expression
  ;

plan_expression
  : '(' plan_items ')'
  | plan_kind '(' plan_items ')'
  ;

plan_kind
  : K_JOIN
  | K_SORT
  | K_MERGE
  ;

plan_items
  : plan_item
  | plan_items ',' plan_item
  ;

plan_item
  : IDENT plan_access
  | IDENT IDENT plan_access
  | plan_expression
  ;

plan_access
  : K_NATURAL
  | K_INDEX '(' plan_indexes ')'
  | K_ORDER IDENT
  | K_ORDER IDENT K_INDEX '(' plan_indexes ')'
  ;

plan_indexes
  : IDENT
  | plan_indexes ',' IDENT
  ;

opt_order_by
  : %empty { $$ = 0; }
  | K_ORDER { OrderByStart(*ps); } K_BY order_items { $$ = $1; }
  ;

order_items
  : order_item
  | order_items ',' order_item
  ;

order_item
  : value opt_direction opt_nulls
  ;

opt_direction
  : %empty
  | K_ASC
  | K_DESC
  ;

opt_nulls
  : %empty
  | K_NULLS K_FIRST
  | K_NULLS K_LAST
  ;

opt_rows
  : %empty
  | K_ROWS value opt_rows_to opt_rows_by opt_percent
  ;

opt_rows_to
  : %empty
  | K_TO value
  ;

opt_rows_by
  : %empty
  | K_BY value
  ;

opt_percent
  : %empty
  | K_PERCENT
  ;

opt_for_update
  : %empty
  | K_FOR K_UPDATE
  | K_FOR K_UPDATE K_OF plain_columns
  ;

select_tail
  : %empty
  | K_WITH K_LOCK
  | K_WITH K_TIES
  | K_WITH K_CHECK K_OPTION { CheckOption(*ps, $1); }
  ;

/* Views */

opt_view_columns
  : %empty
  | '(' plain_columns ')'
  ;

/* Column lists that are not captured as column names. */
plain_columns
  : IDENT
  | plain_columns ',' IDENT
  ;

view_select
  : { ViewStart(*ps); } select opt_view_semicolon { ViewEnd(*ps, @2, $2); }
  ;

opt_view_semicolon
  : %empty
  | ';'
  ;

/* Conditions and values */

condition
  : condition K_OR condition { EmitOperator(*ps, opOr); }
  | condition K_AND condition { EmitOperator(*ps, opAnd); }
  | K_NOT condition { EmitOperator(*ps, opNot); }
  | predicate
  ;

predicate
  : value
  | value '=' value { EmitOperator(*ps, opEqual); }
  | value '<' value { EmitOperator(*ps, opLess); }
  | value '>' value { EmitOperator(*ps, opGreater); }
  | value GREATEREQUAL value { EmitOperator(*ps, opGreaterEqual); }
  | value LESSEQUAL value { EmitOperator(*ps, opLessEqual); }
  | value NOTEQUAL value { EmitOperator(*ps, opNotEqual); }
  | value NOTLESS value { EmitOperator(*ps, opNotLess); }
  | value NOTGREATER value { EmitOperator(*ps, opNotGreater); }
  | value DOUBLEEQUAL value { DoubleEqual(*ps, $2); }
  | value comparison quantifier '(' subselect ')' { ClearLocal(*ps); }
  | value opt_not K_BETWEEN value K_AND value { ClearLocal(*ps); }
  | value opt_not K_LIKE value opt_escape { ClearLocal(*ps); }
  | value opt_not K_CONTAINING value { ClearLocal(*ps); }
  | value opt_not K_STARTING opt_with value { ClearLocal(*ps); }
  | value opt_not K_IN '(' { BeginInList(*ps); } in_items ')' { EndInList(*ps, $2); }
  | value opt_not K_IN '(' subselect ')' { ClearLocal(*ps); }
  | value K_IS K_NULL { EmitOperator(*ps, opIsNull); }
  | value K_IS K_NOT K_NULL { EmitOperator(*ps, opIsNotNull); }
  | value K_IS opt_not K_DISTINCT K_FROM value { GuardVersions(*ps, $2, {0, 9, 12}); ClearLocal(*ps); }
  | K_EXISTS '(' { BeginExists(*ps); } subselect ')' { EndExists(*ps, $2, $5); }
  | K_SINGULAR '(' { BeginExists(*ps); } subselect ')' { EndExists(*ps, $2, $5); }
  | context_word { ContextCondition(*ps, @1.First); }
  | '(' condition ')'
  ;

context_word
  : K_INSERTING
  | K_UPDATING
  | K_DELETING
  ;

comparison
  : '=' | '<' | '>' | GREATEREQUAL | LESSEQUAL | NOTEQUAL | NOTLESS | NOTGREATER
  ;

quantifier
  : K_ALL | K_ANY | K_SOME
  ;

opt_not
  : %empty { $$ = 0; }
  | K_NOT { $$ = 1; }
  ;

opt_escape
  : %empty
  | K_ESCAPE value
  ;

opt_with
  : %empty
  | K_WITH
  ;

in_items
  : in_item
  | in_items ',' in_item
  ;

in_item
  : value { EmitOpcode(*ps, ocEnd); }
  ;

subselect
  : { SubSelectStart(*ps); } select { SubSelectEnd(*ps); }
  ;

value
  : value '+' value { EmitOperator(*ps, opAdd); $$ = 0; }
  | value '-' value { EmitOperator(*ps, opSubtract); $$ = 0; }
  | value '*' value { EmitOperator(*ps, opMultiply); $$ = 0; }
  | value '/' value { EmitOperator(*ps, opDivide); $$ = 0; }
  | value CONCAT value { EmitOperator(*ps, opConcat); $$ = 0; }
  | value K_COLLATE IDENT %prec K_COLLATE { ClearLocal(*ps); $$ = 0; }
  | '-' value { Negate(*ps, $1); $$ = 0; }
  | '+' value { EmitOperator(*ps, opPlus); $$ = 0; }
  | primary
  ;

/* The value of a primary is 1 for a plain column name, else 0. */
primary
  : INTNUM { IntegerLiteral(*ps, $1); $$ = 0; }
  | FLOATNUM { NumberLiteral(*ps, $1); $$ = 0; }
  | STRING { StringLiteral(*ps, $1); $$ = 0; }
  | K_NULL { EmitOpcode(*ps, ocNull); $$ = 0; }
  | K_TRUE { BooleanLiteral(*ps, $1, ocTrue); $$ = 0; }
  | K_FALSE { BooleanLiteral(*ps, $1, ocFalse); $$ = 0; }
  | K_UNKNOWN { BooleanLiteral(*ps, $1, ocNull); $$ = 0; }
  | K_ROW_COUNT { EmitOpcode(*ps, ocRowCount); $$ = 0; }
  | K_ROWS_AFFECTED { EmitOpcode(*ps, ocRowCount); $$ = 0; }
  | IDENT { IdentifierValue(*ps, $1); $$ = 1; }
  | IDENT '.' IDENT { QualifiedValue(*ps, $1, $3); $$ = 1; }
  | IDENT '.' IDENT LOOSEWORD { $$ = 1; }
  | ':' IDENT { UseColonVariable(*ps, $1, $2); $$ = 0; }
  | ':' IDENT '.' IDENT { UseColonQualified(*ps, $1, $2, $4); $$ = 0; }
  | '?' { ClearLocal(*ps); $$ = 0; }
  | IDENT '[' { BeginIndex(*ps, $1); } index_list ']' { EndIndex(*ps); $$ = 0; }
  | call_head call_arguments ')' { EndCall(*ps, $1, $3); $$ = 0; }
  | call_head value IDENT value K_FROM value opt_for_value ')' { Overlay(*ps, $1, $3); $$ = 0; }
  | aggregate '(' '*' ')' { ClearLocal(*ps); $$ = 0; }
  | aggregate '(' opt_distinct value ')' { ClearLocal(*ps); $$ = 0; }
  | K_CAST '(' value K_AS { BeginCastType(*ps); } data_type ')' { EndCastType(*ps); $$ = 0; }
  | K_UPPER '(' value ')' { ClearLocal(*ps); $$ = 0; }
  | K_GEN_ID '(' IDENT ',' value ')' { Generator(*ps, $3); $$ = 0; }
  | K_GEN_ID '(' IDENT ')' { Generator(*ps, $3); GuardVersions(*ps, $1, {0, 6}); $$ = 0; }
  | K_EXTRACT '(' date_part K_FROM value ')' { ClearLocal(*ps); $$ = 0; }
  | K_NULLIF '(' value ',' value ')' { ClearLocal(*ps); $$ = 0; }
  | K_COALESCE '(' value_list ')' { ClearLocal(*ps); $$ = 0; }
  | K_IIF '(' condition ',' value ',' value ')' { ClearLocal(*ps); $$ = 0; }
  | K_SUBSTRING '(' value K_FROM value opt_for_value ')' { ClearLocal(*ps); $$ = 0; }
  | K_TRIM '(' value ')' { ClearLocal(*ps); $$ = 0; }
  | K_TRIM '(' value K_FROM value ')' { ClearLocal(*ps); $$ = 0; }
  | K_TRIM '(' trim_side K_FROM value ')' { ClearLocal(*ps); $$ = 0; }
  | K_TRIM '(' trim_side value K_FROM value ')' { ClearLocal(*ps); $$ = 0; }
  | K_PAD '(' value_list ')' { Pad(*ps, 0); $$ = 0; }
  | K_PAD '(' trim_side value_list ')' { Pad(*ps, $3); $$ = 0; }
  | K_POSITION '(' value K_IN value ')' { SqlFunction(*ps, $1, {0, 6, 12}); $$ = 0; }
  | K_POSITION '(' value ',' value ')' { SqlFunction(*ps, $1, {0, 6, 12}); $$ = 0; }
  | K_POSITION '(' value ',' value ',' value ')' { SqlFunction(*ps, $1, {0, 6, 12}); $$ = 0; }
  | K_DATEDIFF '(' date_part K_FROM value K_FOR value ')' { SqlFunction(*ps, $1, {0, 6}); $$ = 0; }
  | K_DATEDIFF '(' date_part K_FROM value K_TO value ')' { SqlFunction(*ps, $1, {0, 12}); $$ = 0; }
  | K_DATEDIFF '(' date_part ',' value ',' value ')' { SqlFunction(*ps, $1, {0, 6, 12}); $$ = 0; }
  | K_DATEADD '(' value date_part K_TO value ')' { SqlFunction(*ps, $1, {0, 12}); $$ = 0; }
  | K_DATEADD '(' date_part ',' value ',' value ')' { SqlFunction(*ps, $1, {0, 12}); $$ = 0; }
  | K_LEFT '(' value ',' value ')' { SqlFunction(*ps, $1, {0, 12}); $$ = 0; }
  | K_RIGHT '(' value ',' value ')' { SqlFunction(*ps, $1, {0, 12}); $$ = 0; }
  | K_CASE value case_value_branches opt_case_else K_END { ClearLocal(*ps); $$ = 0; }
  | K_CASE case_condition_branches opt_case_else K_END { ClearLocal(*ps); $$ = 0; }
  | '(' value ')' { $$ = 0; }
  | '(' subselect ')' { ClearLocal(*ps); $$ = 0; }
  | server_value { ClearLocal(*ps); $$ = 0; }
  | K_CURRENT_TIME '(' INTNUM ')' { SqlFunction(*ps, $1, {0, 9, 12}); $$ = 0; }
  | K_CURRENT_TIMESTAMP '(' INTNUM ')' { SqlFunction(*ps, $1, {0, 9, 12}); $$ = 0; }
  | K_GDSCODE { SqlFunction(*ps, $1, {0, 5, 9, 12}); $$ = 0; }
  | K_SQLCODE { SqlFunction(*ps, $1, {0, 5, 9, 12}); $$ = 0; }
  | IDENT K_VALUE K_FOR IDENT { NextValueFor(*ps, $1, $4); $$ = 0; }
  | K_DATE STRING { ClearLocal(*ps); $$ = 0; }
  | K_TIME STRING { ClearLocal(*ps); $$ = 0; }
  | K_TIMESTAMP STRING { ClearLocal(*ps); $$ = 0; }
  | IDENT STRING { ClearLocal(*ps); $$ = 0; }
  ;

call_head
  : IDENT '(' { BeginCall(*ps, $1); $$ = $1; }
  ;

server_value
  : K_USER | K_VALUE | K_CURRENT_DATE | K_CURRENT_TIME | K_CURRENT_TIMESTAMP | K_CURRENT_USER
  | K_CURRENT_ROLE | K_CURRENT_TRANSACTION | K_CURRENT_CONNECTION
  ;

aggregate
  : K_COUNT | K_SUM | K_AVG | K_MIN | K_MAX
  ;

date_part
  : K_YEAR | K_MONTH | K_DAY | K_HOUR | K_MINUTE | K_SECOND | K_WEEKDAY | K_YEARDAY
  ;

trim_side
  : K_LEADING | K_TRAILING | K_BOTH
  ;

opt_for_value
  : %empty
  | K_FOR value
  ;

case_value_branches
  : K_WHEN value K_THEN value
  | case_value_branches K_WHEN value K_THEN value
  ;

case_condition_branches
  : K_WHEN condition K_THEN value
  | case_condition_branches K_WHEN condition K_THEN value
  ;

opt_case_else
  : %empty
  | K_ELSE value
  ;

value_list
  : value
  | value_list ',' value
  ;

call_arguments
  : %empty
  | call_argument_list
  ;

call_argument_list
  : value { CountArgument(*ps); }
  | call_argument_list ',' value { CountArgument(*ps); }
  ;

%%

namespace quaver {

int RunBlockParser(TParseState& state) { return blockyyparse(&state); }

}  // namespace quaver
