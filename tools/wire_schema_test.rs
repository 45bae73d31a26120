//! The generator of src/wire_schema.rs against the committed file and against declarations
//! it must refuse. A test target of the derive crate's own (`cargo test -p snagwell-derive`),
//! outside the published package like the generator itself.

#[path = "wire_schema_gen.rs"]
mod wire_schema;

/// The shim's wire schema is generated at development time and committed, so nothing else keeps
/// it in step with the declarations: this test does, and rewrites it on request.
#[test]
fn the_committed_wire_schema_is_what_the_declarations_give() {
    let root = std::path::Path::new(env!("CARGO_MANIFEST_DIR"));
    let want = wire_schema::generate(root).unwrap_or_else(|e| panic!("{}", e));
    let path = root.join(wire_schema::OUTPUT);
    let have = std::fs::read_to_string(&path).unwrap_or_default();
    if have == want {
        return;
    }
    if std::env::var_os("SNAGWELL_REGENERATE").map_or(false, |v| v == "1") {
        std::fs::write(&path, want)
            .unwrap_or_else(|e| panic!("cannot write {}: {}", path.display(), e));
        return;
    }
    let line = have
        .lines()
        .zip(want.lines())
        .take_while(|(a, b)| a == b)
        .count()
        + 1;
    panic!(
        "{} differs from what platform/wire_records.def and platform/tokens.def give now \
         (from line {} on); regenerate it with `{}`",
        path.display(),
        line,
        wire_schema::REGENERATE
    );
}

#[test]
fn the_wire_declaration_is_read_strictly() {
    let head = "WIRE_MAGIC('S', 'N', 'W')\nWIRE_VERSION(3)\n";
    let record = "WIRE_RECORD(A, 0, \"a\", WIRE_SPAN(span) WIRE_TEXT(text))\n";
    assert!(wire_schema::parse_def(&format!("{}// A comment.\n{}", head, record)).is_ok());
    let cases = [
        ("WIRE_THING(1)", "line 4: unknown declaration `WIRE_THING`"),
        ("WIRE_RECORD(B, 0, \"b\", )", "line 4: tag 0 is A's too"),
        (
            "WIRE_RECORD(B, 256, \"b\", )",
            "`256` is not a number from 0 to 255",
        ),
        (
            "WIRE_RECORD(B, 1, \"b\", WIRE_TEXT(t) WIRE_U8(x))",
            "a text must be the record's last field",
        ),
        (
            "WIRE_RECORD(B, 1, \"b\", WIRE_U16(x))",
            "unknown field kind `WIRE_U16`",
        ),
        (
            "WIRE_RECORD(B, 1, \"b\", WIRE_U8(len))",
            "a field may not be named `len`",
        ),
        (
            "WIRE_RECORD(B, 1, \"b\", WIRE_U8(x) WIRE_U8(x))",
            "two fields named `x`",
        ),
        (
            "WIRE_RECORD(B, 1, \"b\")",
            "expected (Name, tag, \"what\", fields)",
        ),
        (
            "WIRE_DELIMITER(Brace, 1) // x",
            "expected the line to end in `)`",
        ),
    ];
    for (line, want) in cases {
        let text = format!("{}{}{}\n", head, record, line);
        match wire_schema::parse_def(&text) {
            Ok(_) => panic!("accepted {:?}", line),
            Err(e) => assert!(e.contains(want), "{:?}: `{}` lacks `{}`", line, e, want),
        }
    }
    match wire_schema::parse_def("WIRE_VERSION(3)") {
        Ok(_) => panic!("accepted a declaration without magic bytes"),
        Err(e) => assert!(e.contains("no WIRE_MAGIC"), "{}", e),
    }
}

#[test]
fn the_token_declaration_is_read_strictly() {
    let good =
        "TOKEN_KIND(Ident)\nTOKEN_PUNCT_CHARS(\"+-\")\nTOKEN_NAME_WITHOUT_RAW_FORM(\"self\")\n\
                TOKEN_KEYWORD(\"as\")\n";
    assert!(wire_schema::parse_tokens(good).is_ok());
    let cases = [
        (
            "TOKEN_THING(\"x\")",
            "line 5: unknown declaration `TOKEN_THING`",
        ),
        (
            "TOKEN_PUNCT_CHARS(\"*\")",
            "line 5: a second TOKEN_PUNCT_CHARS",
        ),
        (
            "TOKEN_NAME_WITHOUT_RAW_FORM(self)",
            "`self` is not a plain string literal",
        ),
        (
            "TOKEN_NAME_WITHOUT_RAW_FORM(\"a\", \"b\")",
            "expected one argument",
        ),
    ];
    for (line, want) in cases {
        match wire_schema::parse_tokens(&format!("{}{}\n", good, line)) {
            Ok(_) => panic!("accepted {:?}", line),
            Err(e) => assert!(e.contains(want), "{:?}: `{}` lacks `{}`", line, e, want),
        }
    }
    match wire_schema::parse_tokens("TOKEN_KIND(Ident)\n") {
        Ok(_) => panic!("accepted a declaration without punctuation"),
        Err(e) => assert!(e.contains("no TOKEN_PUNCT_CHARS"), "{}", e),
    }
}
