//! `#[derive(Error)]` for [`std::error::Error`].
//!
//! Write `#[derive(Debug, Error)]` on a struct or an enum, give it a message with
//! `#[error("...")]`, and mark the fields that play a part: the derive implements
//! [`std::error::Error`], `Display` from the message, and `From` for the fields marked `#[from]`.
//!
//! ```
//! use snagwell::Error;
//! use std::error::Error as _;
//! use std::path::PathBuf;
//!
//! #[derive(Debug, Error)]
//! pub enum ConfigError {
//!     #[error("cannot read {path}")]
//!     Read {
//!         path: PathBuf,
//!         #[source]
//!         cause: std::io::Error,
//!     },
//!     #[error("line {line}: unknown key {key:?}")]
//!     UnknownKey { line: usize, key: String },
//!     #[error(transparent)]
//!     Utf8(#[from] std::str::Utf8Error),
//! }
//!
//! let e = ConfigError::Read {
//!     path: PathBuf::from("/etc/app.toml"),
//!     cause: std::io::Error::new(std::io::ErrorKind::NotFound, "no such file"),
//! };
//! assert_eq!(e.to_string(), "cannot read /etc/app.toml");
//! assert_eq!(e.source().unwrap().to_string(), "no such file");
//!
//! let e = ConfigError::UnknownKey { line: 3, key: "prot".into() };
//! assert_eq!(e.to_string(), "line 3: unknown key \"prot\"");
//!
//! // `#[from]` gives `From<Utf8Error>`, so `?` converts.
//! fn decode(bytes: &[u8]) -> Result<&str, ConfigError> {
//!     Ok(std::str::from_utf8(bytes)?)
//! }
//! assert!(matches!(decode(b"\xff"), Err(ConfigError::Utf8(_))));
//! ```
//!
//! The generated code names items of this crate, so a crate that uses the derive depends on
//! `snagwell` under that name (not renamed in `Cargo.toml`), not on `snagwell-derive` alone. The
//! `Debug` implementation is the user's: derive it or write it.
//!
//! # Attributes
//!
//! | attribute | where | what it does |
//! |---|---|---|
//! | `#[error("...", args...)]` | struct, enum, variant | the `Display` message ([Messages](#messages)) |
//! | `#[error(transparent)]` | struct or variant with one field, or enum | `Display` and `source` forward to the field ([Forwarding](#forwarding)) |
//! | `#[source]` | field | the field is what `source()` returns ([The source](#the-source)) |
//! | `#[from]` | field | `From<FieldType>` for the type; the field is also the source ([Conversions](#conversions)) |
//! | `#[backtrace]` | field | the field is what `provide` hands out ([Backtraces](#backtraces)) |
//!
//! ## Messages
//!
//! `#[error("...")]` holds a format string as for [`format!`], in which placeholders may name the
//! fields of the struct or variant directly:
//!
//! ```
//! use snagwell::Error;
//!
//! #[derive(Debug, Error)]
//! #[error("disk full")]
//! pub struct DiskFull;
//!
//! #[derive(Debug, Error)]
//! #[error("{0} of {1} bytes written")]
//! pub struct ShortWrite(pub usize, pub usize);
//!
//! #[derive(Debug, Error)]
//! #[error("status {code} ({reason:?}), {{retry later}}")]
//! pub struct Status {
//!     pub code: u16,
//!     pub reason: String,
//! }
//!
//! assert_eq!(DiskFull.to_string(), "disk full");
//! assert_eq!(ShortWrite(10, 64).to_string(), "10 of 64 bytes written");
//! let e = Status { code: 503, reason: "busy".into() };
//! assert_eq!(e.to_string(), "status 503 (\"busy\"), {retry later}");
//! ```
//!
//! Without a message a struct gets no `Display`, and one can be written by hand:
//!
//! ```
//! use snagwell::Error;
//! use std::fmt;
//!
//! #[derive(Debug, Error)]
//! pub struct Timeout {
//!     pub seconds: u64,
//! }
//!
//! impl fmt::Display for Timeout {
//!     fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
//!         write!(f, "timed out after {}s", self.seconds)
//!     }
//! }
//!
//! let e: &dyn std::error::Error = &Timeout { seconds: 5 };
//! assert_eq!(e.to_string(), "timed out after 5s");
//! ```
//!
//! Placeholders:
//!
//! - `{0}`, `{1}`, ... name the fields of a tuple struct or variant; `{name}` names a named field.
//!   A field named `r#type` is written `{r#type}`.
//! - A placeholder with a format spec (`{code:?}`, `{0:#x}`, `{name:>12}`) formats the field with
//!   the trait its format spec ends in, as [`format!`] does: `?` for `Debug`, `x` for
//!   `LowerHex`, `X`, `o`, `b`, `e`, `E` and `p` likewise, and `Display` otherwise.
//! - A bare `{field}` formats the field with `Display`, except that a [`Path`](std::path::Path) or
//!   [`PathBuf`](std::path::PathBuf) (also behind `&`, `Box`, `Rc`, `Cow` and other smart pointers)
//!   is formatted as its `.display()` shows it. A placeholder with a format spec formats the field
//!   as written, so a path there needs an argument: `#[error("{:>12}", .path.display())]` (see
//!   [Extra arguments](#extra-arguments)).
//! - `{}` and `{:?}` without a name or number, and numbers beyond the fields, refer to extra
//!   arguments as in [`format!`].
//! - A name that is no field refers to what it names where the type is declared, as an inline
//!   argument of [`format!`] does (a constant, for instance).
//! - `{{` and `}}` are literal braces.
//! - In a declaration written by a `macro_rules!` macro, a placeholder names the field also when
//!   the format string comes from the macro's input (`#[error($message)]`); the attributes and
//!   field names of the input play their parts as written ones do.
//!
//! ```
//! use snagwell::Error;
//! use std::path::{Path, PathBuf};
//!
//! const LIMIT: usize = 8;
//!
//! #[derive(Debug, Error)]
//! #[error("{count} is over the limit of {LIMIT}")]
//! pub struct OverLimit {
//!     pub count: usize,
//! }
//!
//! #[derive(Debug, Error)]
//! #[error("unknown {r#type} {name:?}")]
//! pub struct Unknown {
//!     pub r#type: &'static str,
//!     pub name: String,
//! }
//!
//! #[derive(Debug, Error)]
//! #[error("bad opcode {0:#06x}")]
//! pub struct BadOpcode(pub u16);
//!
//! #[derive(Debug, Error)]
//! pub enum FileError<'a> {
//!     #[error("{path} is missing")]
//!     Missing { path: PathBuf },
//!     #[error("{0} is a directory")]
//!     Directory(&'a Path),
//!     #[error("{:>12}|", .0.display())]
//!     Padded(PathBuf),
//! }
//!
//! assert_eq!(OverLimit { count: 9 }.to_string(), "9 is over the limit of 8");
//! let e = Unknown { r#type: "section", name: "dbg".into() };
//! assert_eq!(e.to_string(), "unknown section \"dbg\"");
//! assert_eq!(BadOpcode(0xab).to_string(), "bad opcode 0x00ab");
//! let e = FileError::Missing { path: "a/b.txt".into() };
//! assert_eq!(e.to_string(), "a/b.txt is missing");
//! assert_eq!(FileError::Directory(Path::new("/tmp")).to_string(), "/tmp is a directory");
//! assert_eq!(FileError::Padded("x.rs".into()).to_string(), "        x.rs|");
//! ```
//!
//! ## Extra arguments
//!
//! Arguments after the format string are passed to the formatting macro as written, with one
//! shorthand: an expression that starts with a dot refers to a field, `.name` to the field `name`
//! and `.0` to the first field of a tuple. The shorthand applies wherever an expression can start:
//! after the comma, after `name =`, after an operator, and inside parentheses, brackets and
//! braces. A named argument takes the place of the field of the same name.
//!
//! ```
//! use snagwell::Error;
//!
//! #[derive(Debug, Error)]
//! #[error("{} of {} done", .done, .total)]
//! pub struct Progress {
//!     pub done: u32,
//!     pub total: u32,
//! }
//!
//! #[derive(Debug, Error)]
//! #[error(
//!     "{count} item(s) left over, first {first:?}",
//!     count = .items.len(),
//!     first = .items.first(),
//! )]
//! pub struct Leftover {
//!     pub items: Vec<u8>,
//! }
//!
//! #[derive(Debug, Error)]
//! #[error("at {}:{}, {} from the end", .0.0, .0.1, .1 - .0.1)]
//! pub struct At(pub (u32, u32), pub u32);
//!
//! #[derive(Debug, Error)]
//! #[error("code {code}", code = .code + 1000)]
//! pub struct Offset {
//!     pub code: u32,
//! }
//!
//! assert_eq!(Progress { done: 3, total: 5 }.to_string(), "3 of 5 done");
//! let e = Leftover { items: vec![7, 8] };
//! assert_eq!(e.to_string(), "2 item(s) left over, first Some(7)");
//! assert_eq!(At((4, 10), 25).to_string(), "at 4:10, 15 from the end");
//! assert_eq!(Offset { code: 4 }.to_string(), "code 1004");
//! ```
//!
//! In the generated `fmt`, every field is bound to a local under its own name (positional ones as
//! `_0`, `_1`, ...) holding a reference to the field, which is what the shorthand and the
//! placeholders use.
//!
//! ## Forwarding
//!
//! On a struct or variant with exactly one field, `#[error(transparent)]` forwards both `Display`
//! and `source()` to that field: the message is the field's message and the source is the field's
//! source, so the wrapper adds no level to the chain. It combines with `#[from]`, and it suits an
//! "anything else" variant that holds a boxed error.
//!
//! ```
//! use snagwell::Error;
//! use std::error::Error as _;
//!
//! #[derive(Debug, Error)]
//! #[error("connection refused")]
//! pub struct Refused {
//!     #[source]
//!     pub cause: std::io::Error,
//! }
//!
//! #[derive(Debug, Error)]
//! #[error(transparent)]
//! pub struct Opaque(#[from] Refused);
//!
//! #[derive(Debug, Error)]
//! pub enum AppError {
//!     #[error("bad input")]
//!     Input,
//!     #[error(transparent)]
//!     Other(Box<dyn std::error::Error + Send + Sync>),
//! }
//!
//! let e = Opaque::from(Refused { cause: std::io::Error::new(std::io::ErrorKind::Other, "os") });
//! assert_eq!(e.to_string(), "connection refused");
//! assert_eq!(e.source().unwrap().to_string(), "os");
//!
//! let e = AppError::Other("out of memory".into());
//! assert_eq!(e.to_string(), "out of memory");
//! ```
//!
//! Written on an enum, `#[error(transparent)]` applies to every variant without a message of its
//! own, each of which then needs exactly one field. A transparent type cannot also have a message
//! or a `#[source]` field.
//!
//! ## The source
//!
//! `source()` returns the field that is the source:
//!
//! 1. the field marked `#[source]` or `#[from]` (`#[from]` implies `#[source]`); otherwise
//! 2. a named field called `source`, without any attribute; otherwise
//! 3. none: `source()` returns `None`. A positional field is never the source without an attribute.
//!
//! The source field's type must implement [`std::error::Error`] and may not borrow for a lifetime
//! other than `'static`; `Box<dyn Error + Send + Sync>` and the other boxed trait objects work.
//!
//! ```
//! use snagwell::Error;
//! use std::error::Error as _;
//! use std::io;
//!
//! #[derive(Debug, Error)]
//! #[error("by attribute")]
//! pub struct Marked {
//!     #[source]
//!     pub inner: io::Error,
//! }
//!
//! #[derive(Debug, Error)]
//! #[error("by name")]
//! pub struct Named {
//!     pub source: io::Error,
//! }
//!
//! #[derive(Debug, Error)]
//! #[error("positional")]
//! pub struct Positional(pub io::Error);
//!
//! #[derive(Debug, Error)]
//! #[error("boxed")]
//! pub struct Boxed(#[source] pub Box<dyn std::error::Error + Send + Sync>);
//!
//! let io = || io::Error::new(io::ErrorKind::Other, "io");
//! assert!(Marked { inner: io() }.source().is_some());
//! assert!(Named { source: io() }.source().is_some());
//! assert!(Positional(io()).source().is_none());
//! assert_eq!(Boxed("inner".into()).source().unwrap().to_string(), "inner");
//! ```
//!
//! ### `Option` sources
//!
//! A source field written `Option<E>` is the source when it holds a value: `source()` returns
//! `None` for `None`.
//!
//! ```
//! use snagwell::Error;
//! use std::error::Error as _;
//!
//! #[derive(Debug, Error)]
//! #[error("request failed")]
//! pub struct Request {
//!     #[source]
//!     pub cause: Option<std::io::Error>,
//! }
//!
//! assert!(Request { cause: None }.source().is_none());
//! let e = Request { cause: Some(std::io::Error::new(std::io::ErrorKind::Other, "reset")) };
//! assert_eq!(e.source().unwrap().to_string(), "reset");
//! ```
//!
//! ## Conversions
//!
//! `#[from]` on a field generates `From<FieldType>` for the struct, or for the enum through that
//! variant, and makes the field the source. The struct or variant may have no other field, except
//! a backtrace field, which the conversion fills with [`Backtrace::capture`][capture]. A field
//! written `Option<E>` converts from `E` and holds `Some`. Two variants cannot convert from the
//! same type (compared as written: `io::Error` and `std::io::Error` count as two).
//!
//! [capture]: std::backtrace::Backtrace::capture
//!
//! ```
//! use snagwell::Error;
//! use std::num::ParseIntError;
//!
//! #[derive(Debug, Error)]
//! pub enum LoadError {
//!     #[error("read failed")]
//!     Io(#[from] std::io::Error),
//!     #[error("bad number")]
//!     Parse {
//!         #[from]
//!         source: ParseIntError,
//!     },
//!     #[error("maybe")]
//!     Maybe(#[from] Option<std::fmt::Error>),
//! }
//!
//! fn port(text: &str) -> Result<u16, LoadError> {
//!     Ok(text.trim().parse()?)
//! }
//!
//! assert_eq!(port(" 8080 ").unwrap(), 8080);
//! assert!(matches!(port("http"), Err(LoadError::Parse { .. })));
//! assert!(matches!(LoadError::from(std::fmt::Error), LoadError::Maybe(Some(_))));
//! ```
//!
//! ```compile_fail
//! use snagwell::Error;
//!
//! // error: deriving From requires no fields other than source and backtrace
//! #[derive(Debug, Error)]
//! #[error("read {path} failed")]
//! pub struct ReadError {
//!     pub path: String,
//!     #[from]
//!     pub cause: std::io::Error,
//! }
//! ```
//!
//! ## Backtraces
//!
//! A field whose type is `Backtrace` (any path ending in `Backtrace`, such as
//! [`std::backtrace::Backtrace`]), or a field marked `#[backtrace]`, is the type's backtrace. On a
//! compiler with `std::error::Request` (nightly today, with
//! `#![feature(error_generic_member_access)]` in the crate), the derive implements
//! `Error::provide` to hand that backtrace out to `std::error::request_ref::<Backtrace>`. On other
//! compilers (stable today) no `provide` is written: the field is still checked, and `#[from]`
//! still fills it with `Backtrace::capture()`. Where `provide` is written:
//!
//! - A field written `Option<Backtrace>` is found only with `#[backtrace]`, and provides a
//!   backtrace when it holds one.
//! - A struct with a source field passes the request to the source first, so a backtrace the
//!   source hands out wins over the struct's own. So does an enum variant whose backtrace field is
//!   found by its type; a variant whose backtrace field is marked `#[backtrace]` (and is not the
//!   source) hands out its own and does not ask the source.
//! - `#[backtrace]` on the source field itself passes the request on to the source alone.
//!
//! ```ignore
//! #![feature(error_generic_member_access)]
//! use snagwell::Error;
//! use std::backtrace::Backtrace;
//!
//! #[derive(Debug, Error)]
//! #[error("parse failed")]
//! pub struct ParseError {
//!     #[from]
//!     pub source: std::num::ParseIntError,
//!     pub backtrace: Backtrace,
//! }
//!
//! let e = ParseError::from("x".parse::<u8>().unwrap_err());
//! assert!(std::error::request_ref::<Backtrace>(&e).is_some());
//! ```
//!
//! ## Enums
//!
//! Each variant has its own `#[error(...)]`. A message written on the enum itself serves every
//! variant that has none, formatted with that variant's fields. When some variants have a message
//! and others not, the derive asks for the missing ones; an enum with no message anywhere (and not
//! transparent) gets no `Display`, so it can be written by hand.
//!
//! ```
//! use snagwell::Error;
//!
//! #[derive(Debug, Error)]
//! #[error("request failed with status {status}")]
//! pub enum HttpError {
//!     Client { status: u16 },
//!     Server { status: u16, retry: bool },
//!     #[error("redirected too often")]
//!     Redirects,
//! }
//!
//! assert_eq!(
//!     HttpError::Server { status: 502, retry: true }.to_string(),
//!     "request failed with status 502"
//! );
//! assert_eq!(HttpError::Redirects.to_string(), "redirected too often");
//! ```
//!
//! ```compile_fail
//! use snagwell::Error;
//!
//! #[derive(Debug, Error)]
//! pub enum Partial {
//!     #[error("first")]
//!     First,
//!     // error: missing #[error("...")] display attribute
//!     Second,
//! }
//! ```
//!
//! ## Generic types and inferred bounds
//!
//! On a generic type the derive adds to each generated implementation the bounds its fields need,
//! for the fields whose type mentions a type parameter (`T`, `Vec<T>`, `Option<Box<T>>`, ...; a
//! type that mentions it only inside `&T`, `(T, U)`, `[T; 4]` or `T::Item` gets none):
//!
//! - a source field of type `T` (or `Option<T>`): `T: std::error::Error + 'static`;
//! - a field named by a placeholder: the formatting trait of that placeholder, `T: Display` for
//!   `{field}`, `T: Debug` for `{field:?}`, and so on;
//! - the field of a transparent type: `T: std::error::Error` and `T: Display`;
//! - and `Self: Debug + Display` on the `Error` implementation of a type with a type parameter.
//!
//! A field used only inside an extra argument gets no bound; write it on the type. `From`
//! implementations keep the type's own where clause.
//!
//! ```
//! use snagwell::Error;
//! use std::error::Error as _;
//! use std::fmt::Debug;
//!
//! #[derive(Debug, Error)]
//! pub enum Lookup<K, E> {
//!     #[error("no entry for {0:?}")]
//!     Missing(K),
//!     #[error("backend failed")]
//!     Backend(#[source] E),
//! }
//!
//! #[derive(Debug, Error)]
//! #[error("{} values", .0.len())]
//! pub struct Values<T: Debug>(pub Vec<T>);
//!
//! // `Display` asks `K: Debug` (for `Missing`), `Error` asks `E: Error + 'static` (for `Backend`).
//! let e: Lookup<u32, std::fmt::Error> = Lookup::Missing(7);
//! assert_eq!(e.to_string(), "no entry for 7");
//! let e: Lookup<u32, std::fmt::Error> = Lookup::Backend(std::fmt::Error);
//! assert!(e.source().is_some());
//! assert_eq!(Values(vec![(), ()]).to_string(), "2 values");
//! ```
//!
//! A type argument that lacks a needed trait leaves the type without that implementation:
//!
//! ```compile_fail,E0599
//! use snagwell::Error;
//!
//! #[derive(Debug, Error)]
//! #[error("value {0}")]
//! pub struct Show<T>(pub T);
//!
//! #[derive(Debug)]
//! pub struct NoDisplay;
//!
//! // error[E0599]: `Show<NoDisplay>` doesn't implement `std::fmt::Display`
//! let _ = Show(NoDisplay).to_string();
//! ```
//!
//! # Mistakes the derive reports
//!
//! A declaration the derive cannot implement gets one error, at the attribute, field or variant
//! that is wrong; the type still implements `Error` and `Display`, so the rest of the crate
//! compiles and reports nothing more about it. The mistakes, by attribute:
//!
//! - `#[error]`: a second message on one item; a message together with `#[error(transparent)]`;
//!   arguments that are neither a string nor `transparent`; a message or `transparent` on a field;
//!   a variant without a message in an enum where others have one.
//! - `#[error(transparent)]`: not exactly one field; a `#[source]` field in a transparent type.
//! - `#[source]`, `#[from]`, `#[backtrace]`: on a type or variant instead of a field; twice on
//!   one field or on two fields; `#[source]` and `#[from]` on different fields; `#[source]` or
//!   `#[backtrace]` with arguments.
//! - `#[from]`: other fields than the source and a backtrace; two variants converting from the same
//!   type.
//! - A source field whose type borrows for a lifetime other than `'static`, and `union`s.
//!
//! ```compile_fail
//! use snagwell::Error;
//!
//! // error: #[error(transparent)] requires exactly one field
//! #[derive(Debug, Error)]
//! #[error(transparent)]
//! pub struct Both(std::io::Error, std::fmt::Error);
//! ```
//!
//! ```compile_fail
//! use snagwell::Error;
//!
//! #[derive(Debug, Error)]
//! #[error("parse failed")]
//! pub struct ParseError<'a> {
//!     // error: non-static lifetimes are not allowed in the source of an error, ...
//!     #[source]
//!     pub cause: Borrowed<'a>,
//! }
//!
//! #[derive(Debug, Error)]
//! #[error("borrowed {0}")]
//! pub struct Borrowed<'a>(pub &'a str);
//! ```
//!
//! ```compile_fail
//! use snagwell::Error;
//!
//! #[derive(Debug, Error)]
//! #[error("duplicated")]
//! pub struct Twice {
//!     #[source]
//!     pub first: std::io::Error,
//!     // error: duplicate #[source] attribute
//!     #[source]
//!     pub second: std::io::Error,
//! }
//! ```
//!
//! ```compile_fail
//! use snagwell::Error;
//!
//! // error: not expected here; the #[source] attribute belongs on a specific field
//! #[derive(Debug, Error)]
//! #[source]
//! #[error("misplaced")]
//! pub struct Misplaced(std::io::Error);
//! ```
//!
//! # Minimum supported Rust version
//!
//! Rust 1.63, for both `snagwell` and `snagwell-derive`. Backtrace fields need
//! [`std::backtrace::Backtrace`], stable since 1.65, and `provide` the compiler described under
//! [Backtraces](#backtraces). The derive's core is C++: building it needs a
//! C++20 compiler (g++ or clang++, or set `CXX`).

#![cfg_attr(error_generic_member_access, feature(error_generic_member_access))]

pub use snagwell_derive::Error;

// The examples of this package's README and of the repository's README, run as doctests. The
// repository's README reaches the package through a link beside this crate's own, so that the
// doctests of the unpacked package find it too.
#[cfg(doctest)]
#[doc = include_str!("../README.md")]
struct PackageReadme;

#[cfg(doctest)]
#[doc = include_str!("../repository-README.md")]
struct RepositoryReadme;

/// Items that generated code names. Not a public interface: they may change at any time.
#[doc(hidden)]
pub mod __private {
    use core::fmt::Display;
    use core::panic::UnwindSafe;
    use std::error::Error;
    use std::path::{self, Path, PathBuf};

    mod sealed {
        use core::fmt::Display;
        use core::panic::UnwindSafe;
        use std::error::Error;
        use std::path::{Path, PathBuf};

        pub trait DynError<'a> {}
        impl<'a, T: Error + 'a> DynError<'a> for T {}
        impl<'a> DynError<'a> for dyn Error + 'a {}
        impl<'a> DynError<'a> for dyn Error + Send + 'a {}
        impl<'a> DynError<'a> for dyn Error + Send + Sync + 'a {}
        impl<'a> DynError<'a> for dyn Error + Send + Sync + UnwindSafe + 'a {}

        pub trait Displayable {}
        impl<T: Display + ?Sized> Displayable for &T {}
        impl Displayable for Path {}
        impl Displayable for PathBuf {}

        #[cfg(error_generic_member_access)]
        pub trait Provide {}
        #[cfg(error_generic_member_access)]
        impl<T: Error + 'static + ?Sized> Provide for T {}
    }

    /// `.as_dyn_error()`: a field, or a reference to one, as an error trait object.
    ///
    /// Method lookup meets a binding `&T` at `Self = T` before it tries `&T` itself, so a
    /// reference binding yields the field's own trait object, not one for the reference. The
    /// trait-object impls serve fields such as `Box<dyn Error + Send + Sync>`, which reach
    /// them by auto-deref since the box itself is no error.
    pub trait AsDynError<'a>: sealed::DynError<'a> {
        fn as_dyn_error(&self) -> &(dyn Error + 'a);
    }

    impl<'a, T: Error + 'a> AsDynError<'a> for T {
        #[inline]
        fn as_dyn_error(&self) -> &(dyn Error + 'a) {
            self
        }
    }

    impl<'a> AsDynError<'a> for dyn Error + 'a {
        #[inline]
        fn as_dyn_error(&self) -> &(dyn Error + 'a) {
            self
        }
    }

    impl<'a> AsDynError<'a> for dyn Error + Send + 'a {
        #[inline]
        fn as_dyn_error(&self) -> &(dyn Error + 'a) {
            self
        }
    }

    impl<'a> AsDynError<'a> for dyn Error + Send + Sync + 'a {
        #[inline]
        fn as_dyn_error(&self) -> &(dyn Error + 'a) {
            self
        }
    }

    impl<'a> AsDynError<'a> for dyn Error + Send + Sync + UnwindSafe + 'a {
        #[inline]
        fn as_dyn_error(&self) -> &(dyn Error + 'a) {
            self
        }
    }

    /// `.as_display()`: a field binding as the value a `{field}` placeholder formats.
    ///
    /// The binding is a reference to the field. A `Display` field is formatted through that
    /// reference itself, which implements every formatting trait the field's type implements, so
    /// one binding serves placeholders of different traits (`{x} {x:x}`). `Path` and `PathBuf`
    /// have no `Display`; they are formatted through `.display()`, whose result also implements
    /// `Debug` as the path does.
    ///
    /// An impl for every `T: Display` could not sit beside impls for `Path` and `PathBuf`, since
    /// the standard library may make paths `Display` one day; so the displayable impl is on `&T`
    /// and the path impls on the path types themselves. Method lookup on a binding `&Field` tries
    /// `Self = Field`, then `Self = &Field`, then the types the field dereferences to: a
    /// displayable field meets the `&T` impl before any dereference, and `PathBuf`, `&Path`,
    /// `Box<Path>` or `Cow<Path>` fields reach a path impl.
    pub trait AsDisplay<'a>: sealed::Displayable {
        type Target: Display;

        fn as_display(&'a self) -> Self::Target;
    }

    impl<'a, T: Display + ?Sized + 'a> AsDisplay<'a> for &T {
        type Target = &'a T;

        #[inline]
        fn as_display(&'a self) -> &'a T {
            self
        }
    }

    impl<'a> AsDisplay<'a> for Path {
        type Target = path::Display<'a>;

        #[inline]
        fn as_display(&'a self) -> path::Display<'a> {
            self.display()
        }
    }

    impl<'a> AsDisplay<'a> for PathBuf {
        type Target = path::Display<'a>;

        #[inline]
        fn as_display(&'a self) -> path::Display<'a> {
            self.display()
        }
    }

    /// `.snagwell_provide(request)`: forwards a `provide` request to a source field.
    #[cfg(error_generic_member_access)]
    pub trait SnagwellProvide: sealed::Provide {
        fn snagwell_provide<'a>(&'a self, request: &mut std::error::Request<'a>);
    }

    #[cfg(error_generic_member_access)]
    impl<T: Error + 'static + ?Sized> SnagwellProvide for T {
        #[inline]
        fn snagwell_provide<'a>(&'a self, request: &mut std::error::Request<'a>) {
            self.provide(request);
        }
    }
}
