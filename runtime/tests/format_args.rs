// Placeholders and arguments of display messages: fields named in the string, format specs,
// escapes, raw identifiers, explicit arguments and `.field` shorthands inside expressions.
use snagwell::Error;
use std::fmt;

#[derive(Debug, Error)]
#[error("{name} is {age} years; {name} again")]
pub struct Repeated {
    pub name: &'static str,
    pub age: u8,
}

#[derive(Debug, Error)]
#[error("{0}-{1}-{0}")]
pub struct Positional(pub u8, pub char);

#[derive(Debug, Error)]
#[error("{text:?} {n:x} {n:#x} {n:X} {n:o} {n:b} [{text:>8}] [{text:<6}] {ratio:.3} {ratio:e}")]
pub struct Specs {
    pub text: &'static str,
    pub n: u32,
    pub ratio: f64,
}

#[derive(Debug, Error)]
#[error("{0:?} and {1:#x} and {0}")]
pub struct TupleSpecs(pub &'static str, pub u16);

// The first reference decides whether the binding goes through the display adapter; both orders
// print the same.
#[derive(Debug, Error)]
#[error("{x} {x:?}")]
pub struct DisplayFirst {
    pub x: &'static str,
}

#[derive(Debug, Error)]
#[error("{x:?} {x}")]
pub struct DebugFirst {
    pub x: &'static str,
}

#[derive(Debug, Error)]
#[error("{{literal}} {{{value}}} }}{{")]
pub struct Escaped {
    pub value: u8,
}

// The rewritten message keeps every character of the one written, escapes and all.
#[derive(Debug, Error)]
#[error("quote \" backslash \\ accent \u{e9} \u{1F600}\ttab\nline {x}")]
pub struct Escapes {
    pub x: u8,
}

#[derive(Debug, Error)]
#[error(r#"raw "{x}" \n {{x}}"#)]
pub struct RawString {
    pub x: u8,
}

#[derive(Debug, Error)]
#[error("[{x:>w$}] [{x:#?}] [{y:+.1}]", w = 4)]
pub struct WidthArgument {
    pub x: u8,
    pub y: f32,
}

#[derive(Debug, Error)]
#[error("type {r#type}, also {r#type:?}")]
pub struct Raw {
    pub r#type: &'static str,
}

// An explicit argument of a field's name wins over the field.
#[derive(Debug, Error)]
#[error("{x} {y}", y = 2)]
pub struct ExplicitNamed {
    pub x: u8,
}

#[rustfmt::skip]
#[derive(Debug, Error)]
#[error("{x} {y}", x = "explicit", y = 3,)]
pub struct ExplicitShadowsField {
    pub x: u8,
}

// A placeholder that names no field resolves in the scope of the generated code.
const LIMIT: u32 = 64;

#[derive(Debug, Error)]
#[error("over the limit of {LIMIT}")]
pub struct NotAField;

// On a tuple struct `{0}` is field 0 even when positional arguments follow; a number that is no
// field stays a positional argument of the formatting macro.
#[derive(Debug, Error)]
#[error("{0} {}", "arg")]
pub struct FieldAndArgument(pub u8);

#[derive(Debug, Error)]
#[error("{1} {0} {x}", "a", "b")]
pub struct NumbersThatAreNoFields {
    pub x: u8,
}

// `.field` shorthands in expressions of every kind.
#[derive(Debug, Error)]
#[error("{} {} {}", .path.len(), .items.iter().map(|i| i * 2).sum::<u32>(), .path.to_uppercase())]
pub struct MethodCalls {
    pub path: String,
    pub items: Vec<u32>,
}

#[derive(Debug, Error)]
#[error("{}", if *.retry { "retrying" } else { "giving up" })]
pub struct IfExpr {
    pub retry: bool,
}

#[derive(Debug, Error)]
#[error("{}", match .0 { 0 => "none", 1 => "one", _ => "many" })]
pub struct MatchExpr(pub u32);

fn apply(value: u8, f: impl Fn(u8) -> u8) -> u8 {
    f(value)
}

#[derive(Debug, Error)]
#[error("{a} {b}", a = apply(*.0, |x| x + 1), b = .1.0)]
pub struct Closures(pub u8, pub (u8, u8));

#[derive(Debug, Error)]
#[error("{}", .0.1)]
pub struct NestedIndex(pub (u8, &'static str));

#[derive(Debug)]
pub struct Point {
    x: i32,
    y: i32,
}

impl fmt::Display for Point {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(f, "({}, {})", self.x, self.y)
    }
}

#[derive(Debug, Error)]
#[error("at {}", Point { x: *.x, y: -*.y })]
pub struct StructLiteral {
    pub x: i32,
    pub y: i32,
}

#[derive(Debug, Error)]
#[error("{} {}", &.0, (.0, .1).1)]
pub struct UnaryAndTuple(pub u8, pub u8);

fn twice(n: u8) -> u8 {
    n * 2
}

#[derive(Debug, Error)]
#[error("{}", twice(*.0))]
pub struct FunctionCall(pub u8);

#[derive(Debug, Error)]
#[error("{value}", value = .inner.value)]
pub struct Nested {
    pub inner: Escaped,
}

fn size_in_bits<T>() -> usize {
    8 * std::mem::size_of::<T>()
}

trait Run {
    fn run(&self) -> usize;
}

impl<F: Fn() -> usize> Run for F {
    fn run(&self) -> usize {
        self()
    }
}

// A `.` after the `>` that closes a turbofish is a method call on the path before it, not the
// field shorthand that may follow a comparison's `>`.
#[derive(Debug, Error)]
#[error("{} bits, {} bytes, {}", size_in_bits::<u32>.run(), std::convert::identity(std::mem::size_of::<u16>.run()), .a > .b)]
pub struct AfterTurbofish {
    pub a: u8,
    pub b: u8,
}

#[derive(Debug, Error)]
pub enum Variants {
    #[error("{0:>4}|{1:<4}|")]
    Tuple(u8, char),
    #[error("{code:03} {}", .message.trim())]
    Named { code: u8, message: &'static str },
}

#[test]
fn printed_text() {
    let cases: Vec<(Box<dyn std::error::Error>, &str)> = vec![
        (
            Box::new(Repeated {
                name: "ann",
                age: 30,
            }),
            "ann is 30 years; ann again",
        ),
        (Box::new(Positional(4, 'z')), "4-z-4"),
        (
            Box::new(Specs {
                text: "hi",
                n: 255,
                ratio: 2.0 / 3.0,
            }),
            "\"hi\" ff 0xff FF 377 11111111 [      hi] [hi    ] 0.667 6.666666666666666e-1",
        ),
        (Box::new(TupleSpecs("t", 0xbeef)), "\"t\" and 0xbeef and t"),
        (Box::new(DisplayFirst { x: "q" }), "q \"q\""),
        (Box::new(DebugFirst { x: "q" }), "\"q\" q"),
        (Box::new(Escaped { value: 5 }), "{literal} {5} }{"),
        (
            Box::new(Escapes { x: 1 }),
            "quote \" backslash \\ accent \u{e9} \u{1F600}\ttab\nline 1",
        ),
        (Box::new(RawString { x: 2 }), "raw \"2\" \\n {x}"),
        (
            Box::new(WidthArgument { x: 3, y: 0.31 }),
            "[   3] [3] [+0.3]",
        ),
        (Box::new(Raw { r#type: "int" }), "type int, also \"int\""),
        (Box::new(ExplicitNamed { x: 1 }), "1 2"),
        (Box::new(ExplicitShadowsField { x: 1 }), "explicit 3"),
        (Box::new(NotAField), "over the limit of 64"),
        (Box::new(FieldAndArgument(5)), "5 arg"),
        (Box::new(NumbersThatAreNoFields { x: 1 }), "b a 1"),
        (
            Box::new(MethodCalls {
                path: "abc".into(),
                items: vec![1, 2, 3],
            }),
            "3 12 ABC",
        ),
        (Box::new(IfExpr { retry: true }), "retrying"),
        (Box::new(IfExpr { retry: false }), "giving up"),
        (Box::new(MatchExpr(0)), "none"),
        (Box::new(MatchExpr(1)), "one"),
        (Box::new(MatchExpr(5)), "many"),
        (Box::new(Closures(4, (7, 8))), "5 7"),
        (Box::new(NestedIndex((1, "second"))), "second"),
        (Box::new(StructLiteral { x: 1, y: 2 }), "at (1, -2)"),
        (Box::new(UnaryAndTuple(3, 4)), "3 4"),
        (Box::new(FunctionCall(21)), "42"),
        (
            Box::new(Nested {
                inner: Escaped { value: 9 },
            }),
            "9",
        ),
        (
            Box::new(AfterTurbofish { a: 2, b: 1 }),
            "32 bits, 2 bytes, true",
        ),
        (Box::new(Variants::Tuple(7, 'c')), "   7|c   |"),
        (
            Box::new(Variants::Named {
                code: 7,
                message: "  spaced  ",
            }),
            "007 spaced",
        ),
    ];
    for (error, text) in &cases {
        assert_eq!(error.to_string(), *text);
    }
}

// Explicit positional arguments name locals of the test's scope through constants.
#[test]
fn explicit_positional_arguments() {
    #[allow(non_upper_case_globals)]
    const first: &str = "one";
    #[allow(non_upper_case_globals)]
    const second: &str = "two";

    #[derive(Debug, Error)]
    #[error("{} and {} and {last}", first, second, last = "three")]
    struct Local;

    assert_eq!(Local.to_string(), "one and two and three");
}

// Generic fields get exactly the formatting traits their placeholders use.
#[derive(Debug, Error)]
#[error("{value} / {value:?} / {hex:x}")]
pub struct GenericSpecs<V, H> {
    pub value: V,
    pub hex: H,
}

#[derive(Debug, Error)]
pub enum GenericVariants<A, B> {
    #[error("debug {0:?}")]
    Debug(A),
    #[error("upper hex {0:X}")]
    Hex(B),
}

// Formats as hex and in no other way.
#[derive(Debug)]
pub struct OnlyHex(u32);

impl fmt::LowerHex for OnlyHex {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        fmt::LowerHex::fmt(&self.0, f)
    }
}

#[test]
fn generic_fields_get_the_traits_their_placeholders_use() {
    let e = GenericSpecs {
        value: "v",
        hex: 255u8,
    };
    assert_eq!(e.to_string(), "v / \"v\" / ff");
    // `{hex:x}` asks for `LowerHex` alone.
    let e = GenericSpecs {
        value: 1.5,
        hex: OnlyHex(0xcafe),
    };
    assert_eq!(e.to_string(), "1.5 / 1.5 / cafe");

    // `Vec` has `Debug` but no `Display`: a debug placeholder asks for nothing more.
    let e: GenericVariants<Vec<u8>, u16> = GenericVariants::Debug(vec![1, 2]);
    assert_eq!(e.to_string(), "debug [1, 2]");
    let e: GenericVariants<Vec<u8>, u16> = GenericVariants::Hex(0xab);
    assert_eq!(e.to_string(), "upper hex AB");
}
