/*
 * Turns the line-based text of a system model into a model of the engine, in two stages. AddText
 * cuts each line into tokens, checks the statement at once and stores it as plain definitions in
 * FData, which gathers the statements of several files. Build then replays those definitions on a
 * fresh model: first the databases, tables and fields, then the records, then the switch to the
 * ready state. Because Build only reads FData, all sources must be added before it is called.
 * Errors carry the file and line they come from wherever one line can be blamed.
 */
#include "framework/system_model_source.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/date_time.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "base/variant.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "platform/zeb_classes.h"

namespace orva {

namespace {

using zeb::TZEBDataType;
using zeb::TZEBFieldKind;

// A place in a source, printed as "dict.txt:12". Tables and rows keep a copy of theirs, so that an
// error the engine raises during Build can still be traced to the text.
struct TLocation {
  std::string File;
  int Line = 0;
  std::string Text() const { return File + ":" + std::to_string(Line); }
};

[[noreturn]] void Fail(const TLocation& where, const std::string& message) {
  throw ESystemModelSourceError(where.Text() + ": " + message);
}

// One word of a statement. A token is made of bare characters and double-quoted stretches
// (with \" \\ \n \t escapes) up to the next blank outside quotes; Eq is the position of
// the first '=' outside quotes in the unescaped text.
struct TToken {
  // The text after quotes and escapes are resolved: Caption="A B" becomes Caption=A B with Eq at
  // 7.
  std::string Text;
  std::size_t Eq = std::string::npos;
  // Set when any part of the token was quoted. It tells the literal "~" from the bare ~ that
  // leaves a field out, and keeps a quoted word from passing as a keyword.
  bool Quoted = false;
};

// Splits a line into tokens; a blank line or a pure comment gives an empty list. Quotes may open
// and close inside a token, so Name="two words" stays one token, and "" gives a token with empty
// text instead of vanishing.
std::vector<TToken> Tokenize(const std::string& line, const TLocation& where) {
  std::vector<TToken> tokens;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // A # starts a comment only where a token would begin; inside a token, as in A#1, it is an
    // ordinary character.
    if (i >= n || line[i] == '#') break;
    TToken token;
    while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      if (line[i] == '"') {
        token.Quoted = true;
        ++i;
        bool closed = false;
        while (i < n) {
          char c = line[i++];
          if (c == '"') {
            closed = true;
            break;
          }
          if (c == '\\') {
            // A backslash as the last character leaves the quote open, so the line ends in the
            // missing-quote error below.
            if (i >= n) break;
            char e = line[i++];
            switch (e) {
              case 'n':
                c = '\n';
                break;
              case 't':
                c = '\t';
                break;
              case '"':
              case '\\':
                c = e;
                break;
              default:
                Fail(where, std::string("unknown escape \\") + e);
            }
          }
          token.Text += c;
        }
        if (!closed) Fail(where, "missing closing double quote");
      } else {
        // The position is taken before the character is appended, so it indexes the '=' itself. An
        // '=' inside quotes never comes through here and stays part of the value.
        if (line[i] == '=' && token.Eq == std::string::npos) token.Eq = token.Text.size();
        token.Text += line[i++];
      }
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Cuts a token at its first unquoted '='. Caption="x=y" gives Caption and x=y, and Caption= gives
// an empty value, but =5 is refused because it names nothing.
std::pair<std::string, std::string> SplitAttribute(const TToken& token, const TLocation& where) {
  if (token.Eq == std::string::npos) Fail(where, "expected Name=Value, found [" + token.Text + "]");
  std::string name = token.Text.substr(0, token.Eq);
  if (name.empty()) Fail(where, "a value without a name: [" + token.Text + "]");
  return {name, token.Text.substr(token.Eq + 1)};
}

// Maps a type word of the source to the pair of field kind and stored type that the engine wants.
struct TFieldType {
  const char* Name;
  TZEBFieldKind Kind;
  TZEBDataType Type;
};

// Key, Ref and Enum are stored as integers and differ from Integer only in their kind. A new entry
// whose type has no case of its own in ConvertValue is parsed as an int there.
constexpr TFieldType kFieldTypes[] = {
    {"Key", TZEBFieldKind::fkPrimaryKey, TZEBDataType::dtInteger},
    {"Ref", TZEBFieldKind::fkForeignKey, TZEBDataType::dtInteger},
    {"ShortString", TZEBFieldKind::fkNormalData, TZEBDataType::dtShortString},
    {"String", TZEBFieldKind::fkNormalData, TZEBDataType::dtString},
    {"Boolean", TZEBFieldKind::fkNormalData, TZEBDataType::dtBoolean},
    {"Integer", TZEBFieldKind::fkNormalData, TZEBDataType::dtInteger},
    {"ShortInt", TZEBFieldKind::fkNormalData, TZEBDataType::dtShortInt},
    {"Byte", TZEBFieldKind::fkNormalData, TZEBDataType::dtByte},
    {"SmallInt", TZEBFieldKind::fkNormalData, TZEBDataType::dtSmallInt},
    {"Word", TZEBFieldKind::fkNormalData, TZEBDataType::dtWord},
    {"Int64", TZEBFieldKind::fkNormalData, TZEBDataType::dtInt64},
    {"Float", TZEBFieldKind::fkNormalData, TZEBDataType::dtFloat},
    {"Double", TZEBFieldKind::fkNormalData, TZEBDataType::dtDouble},
    {"DateTime", TZEBFieldKind::fkNormalData, TZEBDataType::dtDateTime},
    {"Blob", TZEBFieldKind::fkNormalData, TZEBDataType::dtBlob},
    {"Enum", TZEBFieldKind::fkEnum, TZEBDataType::dtInteger},
};

struct TFieldDef {
  std::string Name;
  TZEBFieldKind Kind = TZEBFieldKind::fkNormalData;
  TZEBDataType Type = TZEBDataType::dtInteger;
  std::string Caption;
  // Unset means no default at all; an empty string is a default in its own right and reaches the
  // engine as one.
  std::optional<std::string> Default;
  std::string RefTable;
  bool Required = false;
  std::string EnumText;  // the items of an Enum field, one a line
  std::string ExtProps;  // extended properties, "Name=Value | Name=Value"
};

struct TRowDef {
  TLocation Where;
  std::vector<std::pair<std::string, std::string>> Values;
};

struct TTableDef {
  // The line of the table statement, used when a second definition is refused and when the engine
  // rejects the schema.
  TLocation Where;
  std::string Name;
  zeb::TZEBTableKind Kind = zeb::TZEBTableKind::Normal;
  std::string Caption;
  std::vector<TFieldDef> Fields;
  std::vector<TRowDef> Rows;

  // The first field of that name, or null. The pointer leads into Fields and holds only until a
  // field is added.
  const TFieldDef* Find(std::string_view name) const {
    for (const auto& field : Fields) {
      if (base::SameText(field.Name, name)) return &field;
    }
    return nullptr;
  }
};

struct TDatabaseDef {
  std::string Name;
  std::string Caption;
  std::vector<TTableDef> Tables;
};

bool IsTextType(TZEBDataType type) {
  return type == TZEBDataType::dtShortString || type == TZEBDataType::dtString ||
         type == TZEBDataType::dtBlob;
}

// The value of text for a field, checked against its type; null for an empty non-text value.
base::Variant ConvertValue(const TFieldDef& field, const std::string& text,
                           const TLocation& where) {
  // Text and blob fields take the characters as they are, so an empty text stays an empty value
  // here and does not become null as it does for the other types.
  if (IsTextType(field.Type) && field.Kind == TZEBFieldKind::fkNormalData) {
    return field.Type == TZEBDataType::dtBlob ? base::Variant::FromBytes(text)
                                              : base::Variant(text);
  }
  if (text.empty()) return base::Variant::Null();
  // Fail does not return; the declared result type only lets each case write "return bad()".
  auto bad = [&]() -> base::Variant {
    Fail(where, "[" + text + "] is no value of field " + field.Name);
  };
  switch (field.Type) {
    case TZEBDataType::dtBoolean:
      if (base::SameText(text, "True") || text == "1") return base::Variant(true);
      if (base::SameText(text, "False") || text == "0") return base::Variant(false);
      return bad();
    case TZEBDataType::dtInt64: {
      std::int64_t value = 0;
      if (!base::TryStrToInt64(text, value)) return bad();
      return base::Variant(value);
    }
    case TZEBDataType::dtFloat:
    case TZEBDataType::dtDouble: {
      double value = 0;
      if (!base::TryStrToFloat(text, value)) return bad();
      return base::Variant(value);
    }
    case TZEBDataType::dtDateTime: {
      base::TDateTime value = 0;
      if (!base::TryStrToDateTime(text, value)) return bad();
      return base::Variant::FromDateTime(value);
    }
    // Integer, the smaller integer types, Key, Ref and Enum all arrive here and are read as an
    // int.
    default: {
      int value = 0;
      if (!base::TryStrToInt(text, value)) return bad();
      return base::Variant(value);
    }
  }
}

}  // namespace

// The helper types are internal to this file; compiled in a batch, the file is no longer the
// compiler's main file, and GCC would take the internal field type of this type (which has
// linkage) for one that other files could see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
struct TSystemModelSource::TData {
  // Kept in source order, repeats included. Build applies them one after the other, so the last
  // value given for a name wins.
  std::vector<std::pair<std::string, std::string>> ModelProps;
  std::vector<TDatabaseDef> Databases;
};
#pragma GCC diagnostic pop

TSystemModelSource::TSystemModelSource() : FData(std::make_unique<TData>()) {}
// Defined here because destroying the unique_ptr needs the complete TData, which the header only
// declares.
TSystemModelSource::~TSystemModelSource() = default;

void TSystemModelSource::AddFile(const std::string& path) {
  std::string text;
  try {
    text = base::ReadFileBytes(path);
  } catch (const base::Exception& e) {
    // A file that cannot be read has no line to point at, so the message names the path alone.
    throw ESystemModelSourceError(path + ": " + e.what());
  }
  AddText(text, path);
}

// Runs one text through the parser line by line. The selected database, table and columns are
// local, so every text starts with nothing selected and must name a database before its first
// table. The definitions go to FData, where a later text finds the databases of earlier ones. When
// a line fails, the statements before it have already been stored.
void TSystemModelSource::AddText(const std::string& text, const std::string& fileName) {
  TDatabaseDef* database = nullptr;
  TTableDef* table = nullptr;
  std::vector<std::string> columns;
  TLocation where{fileName, 0};

  // Shared by row and values. The converted value is thrown away: the call only makes a bad value
  // fail now, at its own line, while Build converts the stored text again. Build also relies on
  // the field check made here.
  auto addRow = [&](std::vector<std::pair<std::string, std::string>> values) {
    if (table == nullptr) Fail(where, "a record outside a table");
    for (const auto& [name, value] : values) {
      const TFieldDef* field = table->Find(name);
      if (field == nullptr) Fail(where, "table " + table->Name + " has no field " + name);
      ConvertValue(*field, value, where);
    }
    table->Rows.push_back({where, std::move(values)});
  };

  std::size_t start = 0;
  // The bound is inclusive so that a last line without a line break is read too. At the end of the
  // text start becomes size + 1, which ends the loop; an empty text counts as one blank line.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    ++where.Line;
    const std::vector<TToken> tokens = Tokenize(line, where);
    if (tokens.empty()) continue;
    const std::string& keyword = tokens[0].Text;
    if (tokens[0].Quoted) Fail(where, "a statement must begin with a keyword");

    if (keyword == "model") {
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        auto attribute = SplitAttribute(tokens[i], where);
        // These names must match the ones Build copies into the model properties. A name accepted
        // only here would be stored and then dropped without a message.
        static const char* kNames[] = {"Name", "Caption", "Version", "Author", "Description"};
        bool known = false;
        for (const char* name : kNames) known = known || base::SameText(attribute.first, name);
        if (!known) Fail(where, "unknown model property " + attribute.first);
        FData->ModelProps.push_back(std::move(attribute));
      }
    } else if (keyword == "database") {
      if (tokens.size() < 2) Fail(where, "database without a name");
      database = nullptr;
      for (auto& db : FData->Databases) {
        if (base::SameText(db.Name, tokens[1].Text)) database = &db;
      }
      if (database == nullptr) {
        // Adding a database may move the others in memory, so the pointer is taken anew, and the
        // table pointer, which may lead into a moved database, is cleared below.
        FData->Databases.push_back({tokens[1].Text, {}, {}});
        database = &FData->Databases.back();
      }
      for (std::size_t i = 2; i < tokens.size(); ++i) {
        auto [name, value] = SplitAttribute(tokens[i], where);
        if (!base::SameText(name, "Caption")) Fail(where, "unknown database attribute " + name);
        database->Caption = value;
      }
      // Reopening a database selects no table: rows or fields need a new table statement first,
      // and a table cannot be continued later.
      table = nullptr;
    } else if (keyword == "table") {
      if (database == nullptr) Fail(where, "a table outside a database");
      if (tokens.size() < 2) Fail(where, "table without a name");
      for (const auto& other : database->Tables) {
        if (base::SameText(other.Name, tokens[1].Text)) {
          Fail(where, "table " + tokens[1].Text + " is already defined at " + other.Where.Text());
        }
      }
      TTableDef def;
      def.Where = where;
      def.Name = tokens[1].Text;
      for (std::size_t i = 2; i < tokens.size(); ++i) {
        auto [name, value] = SplitAttribute(tokens[i], where);
        if (base::SameText(name, "Caption")) {
          def.Caption = value;
        } else if (base::SameText(name, "Kind")) {
          if (base::SameText(value, "Normal")) {
            def.Kind = zeb::TZEBTableKind::Normal;
          } else if (base::SameText(value, "Property")) {
            def.Kind = zeb::TZEBTableKind::Property;
          } else {
            Fail(where, "unknown table kind " + value);
          }
        } else if (base::SameText(name, "Like")) {
          // Like looks only among the tables already read in the same database. It copies the
          // fields and not the rows, kind or caption; field statements that follow add to the
          // copy.
          const TTableDef* model = nullptr;
          for (const auto& other : database->Tables) {
            if (base::SameText(other.Name, value)) model = &other;
          }
          if (model == nullptr) Fail(where, "Like names no earlier table: " + value);
          def.Fields = model->Fields;
        } else {
          Fail(where, "unknown table attribute " + name);
        }
      }
      database->Tables.push_back(std::move(def));
      // Taken after the push, since the growing vector may have moved its tables.
      table = &database->Tables.back();
      columns.clear();
    } else if (keyword == "field") {
      if (table == nullptr) Fail(where, "a field outside a table");
      // Stored rows were checked against the fields known at that time, so the field list is
      // frozen once the first row is in.
      if (!table->Rows.empty()) Fail(where, "fields must come before the records");
      if (tokens.size() < 3) Fail(where, "field needs a name and a type");
      if (table->Find(tokens[1].Text) != nullptr) {
        Fail(where, "field " + tokens[1].Text + " is defined twice");
      }
      TFieldDef field;
      field.Name = tokens[1].Text;
      const TFieldType* type = nullptr;
      for (const auto& candidate : kFieldTypes) {
        if (base::SameText(candidate.Name, tokens[2].Text)) type = &candidate;
      }
      if (type == nullptr) Fail(where, "unknown field type " + tokens[2].Text);
      field.Kind = type->Kind;
      field.Type = type->Type;
      // The type word comes before the attributes, so the kind is already known here. Table= is
      // accepted only on a Ref and Items= only on an Enum; elsewhere they end in the
      // unknown-attribute error.
      for (std::size_t i = 3; i < tokens.size(); ++i) {
        auto [name, value] = SplitAttribute(tokens[i], where);
        if (base::SameText(name, "Caption")) {
          field.Caption = value;
        } else if (base::SameText(name, "Default")) {
          field.Default = value;
        } else if (base::SameText(name, "Table") && field.Kind == TZEBFieldKind::fkForeignKey) {
          field.RefTable = value;
        } else if (base::SameText(name, "Required")) {
          field.Required = base::SameText(value, "True") || value == "1";
        } else if (base::SameText(name, "Items") && field.Kind == TZEBFieldKind::fkEnum) {
          field.EnumText = value;
          // The source separates the items with a bar and the engine text has one a line:
          // "Low|High" becomes two lines.
          std::replace(field.EnumText.begin(), field.EnumText.end(), '|', '\n');
        } else if (base::SameText(name, "Ext")) {
          field.ExtProps = value;
        } else {
          Fail(where, "unknown field attribute " + name);
        }
      }
      if (field.Kind == TZEBFieldKind::fkForeignKey && field.RefTable.empty()) {
        Fail(where, "a Ref field needs Table=");
      }
      if (field.Kind == TZEBFieldKind::fkEnum && field.EnumText.empty()) {
        Fail(where, "an Enum field needs Items=");
      }
      if (field.Default) {
        if (field.Kind == TZEBFieldKind::fkPrimaryKey) Fail(where, "a key has no default");
        // Checks the default only; the text itself is stored and later handed to the engine as
        // DefaultText.
        ConvertValue(field, *field.Default, where);
      }
      table->Fields.push_back(std::move(field));
    } else if (keyword == "row") {
      std::vector<std::pair<std::string, std::string>> values;
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        values.push_back(SplitAttribute(tokens[i], where));
      }
      addRow(std::move(values));
    } else if (keyword == "columns") {
      if (table == nullptr) Fail(where, "columns outside a table");
      // A new columns line replaces the former list, and it holds for the values lines up to the
      // next columns or table statement.
      columns.clear();
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (table->Find(tokens[i].Text) == nullptr) {
          Fail(where, "table " + table->Name + " has no field " + tokens[i].Text);
        }
        columns.push_back(tokens[i].Text);
      }
    } else if (keyword == "values") {
      if (columns.empty()) Fail(where, "values without columns");
      // The keyword is not counted, but a ~ is: it must stand in its place so that the later
      // values still meet their columns.
      if (tokens.size() - 1 != columns.size()) {
        Fail(where, "expected " + std::to_string(columns.size()) + " values, found " +
                        std::to_string(tokens.size() - 1));
      }
      std::vector<std::pair<std::string, std::string>> values;
      for (std::size_t i = 1; i < tokens.size(); ++i) {
        // With columns ID Code Description, the line values 1 ~ "First" stores ID=1 and
        // Description=First. Code is left out of the record altogether, which differs from giving
        // it an empty value.
        if (!tokens[i].Quoted && tokens[i].Text == "~") continue;
        values.emplace_back(columns[i - 1], tokens[i].Text);
      }
      addRow(std::move(values));
    } else {
      Fail(where, "unknown statement " + keyword);
    }
  }
}

// Makes a new model on each call and leaves FData unchanged.
std::shared_ptr<zeb::IZEBModel> TSystemModelSource::Build(zeb::IZEBEngine& engine) const {
  auto model = engine.CreateModel(false);
  if (!FData->ModelProps.empty()) {
    // The properties are read, changed and written back, so those the source does not mention keep
    // what the new model had.
    zeb::TZEBModelProps props = model->Props();
    for (const auto& [name, value] : FData->ModelProps) {
      if (base::SameText(name, "Name")) props.Name = value;
      if (base::SameText(name, "Caption")) props.Caption = value;
      if (base::SameText(name, "Version")) props.Version = value;
      if (base::SameText(name, "Author")) props.Author = value;
      if (base::SameText(name, "Description")) props.Description = value;
    }
    model->SetProps(props);
  }

  // Runs a step and puts the source line before an error of the engine. Errors that ConvertValue
  // raises already carry their place and pass through unchanged; their handler must come first
  // because their class derives from base::Exception.
  auto located = [](const TLocation& where, auto&& action) {
    try {
      action();
    } catch (const ESystemModelSourceError&) {
      throw;
    } catch (const base::Exception& e) {
      Fail(where, e.what());
    }
  };

  for (const auto& databaseDef : FData->Databases) {
    auto database = model->CreateDatabase(databaseDef.Name);
    if (!databaseDef.Caption.empty()) {
      auto props = database->Props();
      props.Caption = databaseDef.Caption;
      database->SetProps(props);
    }
    // Only the schema is made in this loop. Rows wait until every table exists, so their order in
    // the source does not have to follow the references between tables.
    for (const auto& tableDef : databaseDef.Tables) {
      located(tableDef.Where, [&] {
        auto table = database->CreateTable(tableDef.Name, tableDef.Kind);
        auto schema = table->Schema();
        if (!tableDef.Caption.empty()) schema->SetCaption(tableDef.Caption);
        for (const auto& fieldDef : tableDef.Fields) {
          auto field = schema->Fields().Add(fieldDef.Kind, fieldDef.Name, fieldDef.Type);
          auto props = field->Props();
          props.Caption = fieldDef.Caption;
          props.Required = fieldDef.Required;
          if (fieldDef.Default) {
            props.HasDefault = true;
            props.DefaultText = *fieldDef.Default;
          }
          if (!fieldDef.RefTable.empty()) props.RefTableName = fieldDef.RefTable;
          if (!fieldDef.EnumText.empty()) props.EnumText = fieldDef.EnumText;
          field->SetProps(props);
          if (!fieldDef.ExtProps.empty()) field->ExtPropDefs()->SetAsText(fieldDef.ExtProps);
        }
      });
    }
  }

  // The records are added in the Load state, and the change to Ready after the last one is the
  // point where the engine judges them together.
  model->SetState(zeb::TZEBState::Load);
  for (const auto& databaseDef : FData->Databases) {
    for (const auto& tableDef : databaseDef.Tables) {
      auto table = model->FindTable(databaseDef.Name, tableDef.Name);
      for (const auto& row : tableDef.Rows) {
        located(row.Where, [&] {
          auto record = table->NewRecord();
          for (const auto& [name, text] : row.Values) {
            // Find cannot give null here: addRow accepted the name, and fields are not removed or
            // changed after that.
            base::Variant value = ConvertValue(*tableDef.Find(name), text, row.Where);
            // An empty text in a non-text field, such as Count="", sets the field to null
            // explicitly. A field that the row does not name is not touched at all.
            if (value.IsNull()) {
              record->SetNull(name);
            } else {
              record->SetValue(name, value);
            }
          }
          table->Append(record);
        });
      }
    }
  }
  try {
    model->SetState(zeb::TZEBState::Ready);
  } catch (const base::Exception& e) {
    // The failure concerns the records as a whole, so there is no single line to name.
    throw ESystemModelSourceError(std::string("the records do not fit together: ") + e.what());
  }
  return model;
}

// Saving comes last: an error while reading or building leaves the file at outputPath untouched.
void CompileSystemModel(zeb::IZEBEngine& engine, const std::vector<std::string>& sourceFiles,
                        const std::string& outputPath) {
  TSystemModelSource source;
  for (const auto& file : sourceFiles) source.AddFile(file);
  auto model = source.Build(engine);
  engine.GetSaver()->Save(outputPath, *model);
}

}  // namespace orva
