//! Declarations built by `macro_rules!`: the compiler hands each substituted fragment (`$l:lifetime`,
//! `$t:ty`, `$e:expr`, `$p:path`, `$v:vis`, `$lit:literal`, `$m:meta`) to the derive wrapped in an
//! invisible group, and `$i:ident` as a plain identifier. Each macro below puts one kind of
//! fragment in every place of a declaration where it can stand; the types it makes implement the
//! traits as written-out ones would.

#![allow(dead_code)]

use std::borrow::Cow;
use std::error::Error as _;
use std::fmt::{self, Debug};

use snagwell::Error;

#[derive(Debug)]
pub struct Root;

impl fmt::Display for Root {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("root")
    }
}

impl std::error::Error for Root {}

pub trait Tr {
    type X;
}

impl<T> Tr for T {
    type X = u8;
}

pub mod m {
    pub trait Marker: std::fmt::Debug {}
    impl<T: std::fmt::Debug> Marker for T {}
}

pub struct N<const V: u8>;

impl<const V: u8> Debug for N<V> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(f, "N{}", V)
    }
}

pub struct I<const V: i8>;

impl<const V: i8> Debug for I<V> {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        write!(f, "I{}", V)
    }
}

macro_rules! lifetimes {
    ($l:lifetime) => {
        #[derive(Debug, Error)]
        #[error("{x}")]
        pub struct Param<$l> {
            x: &$l str,
        }

        #[derive(Debug, Error)]
        #[error("{x} {y}")]
        pub struct Bounded<$l, 'b: $l> {
            x: &$l str,
            y: &'b str,
        }

        #[derive(Debug, Error)]
        #[error("{x}")]
        pub struct Where<$l>
        where
            $l: 'static,
        {
            x: &$l str,
        }

        #[derive(Debug, Error)]
        #[error("{x}")]
        pub struct Mut<$l> {
            x: &$l mut u8,
        }

        #[derive(Debug, Error)]
        #[error("{x} {y:?}")]
        pub struct Args<$l, T: $l + Debug>
        where
            T: $l,
        {
            x: Cow<$l, str>,
            y: &$l T,
        }

        #[derive(Debug, Error)]
        #[error("{}", (self.f)(&1))]
        pub struct HigherRanked
        where
            for<$l> &$l u8: Debug,
        {
            f: for<$l> fn(&$l u8) -> u8,
        }

        #[derive(Debug, Error)]
        #[error("{x:?}")]
        pub struct Object<$l> {
            x: Box<dyn Debug + $l>,
        }

        #[derive(Debug, Error)]
        pub enum Variants<$l> {
            #[error("{0}")]
            A(&$l str),
            #[error("from")]
            B(#[from] Root),
        }
    };
}

lifetimes!('a);

macro_rules! types {
    ($t:ty) => {
        #[derive(Debug, Error)]
        #[error("{x} {y:?} {z:?} {w:?}")]
        pub struct Fields<T = $t, const K: $t = 3>
        where
            $t: Clone,
        {
            x: $t,
            y: Vec<$t>,
            z: [$t; 2],
            w: Option<T>,
        }

        #[derive(Error)]
        #[error("{}", (self.f)(2) + (self.g)(3))]
        pub struct Functions {
            x: <$t as Tr>::X,
            f: fn($t) -> $t,
            g: Box<dyn Fn($t) -> $t>,
            h: Option<Box<dyn Iterator<Item = $t>>>,
        }
    };
}

impl Debug for Functions {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("Functions")
    }
}

types!(u8);

macro_rules! idents {
    ($name:ident, $param:ident, $field:ident, $source:ident, $variant:ident) => {
        #[derive(Debug, Error)]
        #[error("{} {}", self.$field, .$field)]
        pub struct $name<$param: Debug> {
            $field: u8,
            #[source]
            $source: Root,
            marker: Option<$param>,
        }

        #[derive(Debug, Error)]
        pub enum Kinds {
            #[error("{0}")]
            $variant(u8),
        }
    };
}

idents!(Named, T, count, cause, Variant);

macro_rules! exprs {
    ($e:expr) => {
        #[derive(Debug, Error)]
        #[repr(u8)]
        pub enum Discriminant {
            #[error("a")]
            A = $e,
        }

        #[derive(Debug, Error)]
        #[error("{x:?} {y:?} {}", $e)]
        pub struct Lengths<const K: u8 = { $e }> {
            x: [u8; $e],
            y: N<{ $e }>,
        }
    };
}

exprs!(1 + 2);

macro_rules! paths {
    ($p:path, $q:path, $module:path, $attr:path) => {
        #[derive(Debug, Error)]
        #[error("{y}")]
        pub struct Bounds<T: $p>
        where
            T: $p,
        {
            x: Option<Box<dyn $p + Send>>,
            y: <u8 as $q>::X,
            pub(in $module) z: T,
        }

        #[derive(Debug, Error)]
        #[$attr("attribute {0}")]
        pub struct Attribute(#[source] pub Box<dyn std::error::Error + 'static>);
    };
}

mod paths {
    use super::*;
    paths!(m::Marker, crate::Tr, crate::paths, error);

    pub fn bounds() -> Bounds<()> {
        Bounds {
            x: None,
            y: 8,
            z: (),
        }
    }
}

// `$w` is empty: an inherited visibility, still an invisible group.
macro_rules! visibilities {
    ($v:vis $visible:ident, $w:vis $inherited:ident) => {
        #[derive(Debug, Error)]
        #[error("{x} {y}")]
        $v struct $visible {
            $v x: u8,
            $w y: u8,
        }

        #[derive(Debug, Error)]
        #[error("{0} {1}")]
        $w struct $inherited($v u8, $w u8);
    };
}

visibilities!(pub(crate) Visible, Inherited);

// The placeholder `{x}` of a format string from outside names the explicit argument `x`, which
// takes precedence over the field of that name.
macro_rules! literals {
    ($lit:literal, $message:literal, $format:literal, $abi:literal, $doc:literal) => {
        #[derive(Debug, Error)]
        #[repr(u8)]
        pub enum LiteralDiscriminant {
            #[error($message)]
            A = $lit,
        }

        #[doc = $doc]
        #[derive(Debug, Error)]
        #[error($format, x = self.x[0])]
        pub struct Literals<const K: u8 = $lit> {
            x: [u8; $lit],
            y: N<$lit>,
            z: I<-$lit>,
            f: extern $abi fn() -> u8,
        }
    };
}

extern "C" fn seven() -> u8 {
    7
}

literals!(3, "variant", "literal {x}", "C", "documented");

macro_rules! metas {
    ($display:meta, $other:meta, $doc:meta) => {
        #[derive(Debug, Error)]
        #[$display]
        pub struct Meta {
            #[$doc]
            #[from]
            cause: Root,
        }

        #[derive(Debug, Error)]
        pub enum MetaVariants {
            #[$other]
            A,
            #[error(transparent)]
            B(Root),
        }
    };
}

metas!(error("meta"), error("other"), doc = "the cause");

// A fragment handed on by a second macro arrives wrapped twice.
macro_rules! outer {
    ($l:lifetime, $t:ty, $m:meta) => {
        inner!($l, $t, $m);
    };
}

macro_rules! inner {
    ($l:lifetime, $t:ty, $m:meta) => {
        #[derive(Debug, Error)]
        #[$m]
        pub struct Twice<$l>(&$l $t);
    };
}

outer!('a, str, error("twice {0}"));

#[test]
fn lifetimes_in_every_place() {
    let mut n = 5;
    let show = |e: &dyn std::error::Error| e.to_string();
    assert_eq!(show(&Param { x: "p" }), "p");
    assert_eq!(show(&Bounded { x: "x", y: "y" }), "x y");
    assert_eq!(show(&Where { x: "w" }), "w");
    assert_eq!(show(&Mut { x: &mut n }), "5");
    assert_eq!(
        show(&Args {
            x: Cow::Borrowed("c"),
            y: &1
        }),
        "c 1"
    );
    assert_eq!(show(&HigherRanked { f: |x| 2 * x }), "2");
    assert_eq!(show(&Object { x: Box::new(4) }), "4");
    assert_eq!(show(&Variants::A("v")), "v");
    let from: Variants<'static> = Root.into();
    assert_eq!(from.source().unwrap().to_string(), "root");
}

#[test]
fn types_in_every_place() {
    let fields: Fields = Fields {
        x: 1,
        y: vec![2],
        z: [3, 4],
        w: Some(5),
    };
    assert_eq!(fields.to_string(), "1 [2] [3, 4] Some(5)");
    let functions = Functions {
        x: 0,
        f: |x| x + 1,
        g: Box::new(|x| x * 2),
        h: None,
    };
    assert_eq!(functions.to_string(), "9");
}

#[test]
fn identifiers_in_every_place() {
    let named = Named::<u8> {
        count: 4,
        cause: Root,
        marker: None,
    };
    assert_eq!(named.to_string(), "4 4");
    assert_eq!(named.source().unwrap().to_string(), "root");
    assert_eq!(Kinds::Variant(2).to_string(), "2");
}

#[test]
fn expressions_in_every_place() {
    assert_eq!(Discriminant::A as u8, 3);
    assert_eq!(Discriminant::A.to_string(), "a");
    assert_eq!(
        Lengths::<3> { x: [0; 3], y: N }.to_string(),
        "[0, 0, 0] N3 3"
    );
}

#[test]
fn paths_in_every_place() {
    assert_eq!(paths::bounds().to_string(), "8");
    let attribute = paths::Attribute(Box::new(Root));
    assert_eq!(attribute.to_string(), "attribute root");
    assert_eq!(attribute.source().unwrap().to_string(), "root");
}

#[test]
fn visibilities_in_every_place() {
    assert_eq!(Visible { x: 1, y: 2 }.to_string(), "1 2");
    assert_eq!(Inherited(3, 4).to_string(), "3 4");
}

#[test]
fn literals_in_every_place() {
    assert_eq!(LiteralDiscriminant::A as u8, 3);
    assert_eq!(LiteralDiscriminant::A.to_string(), "variant");
    let literals = Literals::<3> {
        x: [9, 0, 0],
        y: N,
        z: I,
        f: seven,
    };
    assert_eq!(literals.to_string(), "literal 9");
    assert_eq!((literals.f)(), 7);
    assert_eq!(format!("{:?} {:?}", literals.y, literals.z), "N3 I-3");
}

#[test]
fn metas_in_every_place() {
    let meta = Meta { cause: Root };
    assert_eq!(meta.to_string(), "meta");
    assert_eq!(meta.source().unwrap().to_string(), "root");
    let from: Meta = Root.into();
    assert_eq!(from.to_string(), "meta");
    assert_eq!(MetaVariants::A.to_string(), "other");
    assert_eq!(MetaVariants::B(Root).to_string(), "root");
}

#[test]
fn fragments_passed_on_by_a_second_macro() {
    assert_eq!(Twice("x").to_string(), "twice x");
}

// Roles asked for by pieces from the invocation: the attribute that marks the source, the name
// of a field that is the source by its name, `#[error(transparent)]`, and the message whose
// placeholders name the fields. Each type behaves as its written-out declaration does.

#[derive(Debug)]
pub struct Layer;

impl fmt::Display for Layer {
    fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
        f.write_str("layer")
    }
}

impl std::error::Error for Layer {
    fn source(&self) -> Option<&(dyn std::error::Error + 'static)> {
        Some(&Root)
    }
}

fn disk() -> std::io::Error {
    std::io::Error::new(std::io::ErrorKind::Other, "disk")
}

macro_rules! field_role {
    ($name:ident { $(#[$fm:meta])* $v:vis $f:ident: $t:ty }) => {
        #[derive(Debug, Error)]
        #[error("role")]
        pub struct $name {
            $(#[$fm])*
            $v $f: $t,
        }
    };
}

field_role!(SourceThroughMeta { #[source] cause: std::io::Error });
field_role!(FromThroughMeta { #[from] cause: std::io::Error });
field_role!(SourceByName { source: std::io::Error });
field_role!(SourceByNameWithVis { pub(crate) source: std::io::Error });
field_role!(OptionalSourceThroughMeta { #[source] cause: Option<std::io::Error> });

macro_rules! transparent_roles {
    ($(#[$m:meta])*) => {
        #[derive(Debug, Error)]
        $(#[$m])*
        pub struct TransparentThroughMeta(Layer);

        #[derive(Debug, Error)]
        $(#[$m])*
        pub struct TransparentFromThroughMeta {
            #[from]
            inner: Layer,
        }

        #[derive(Debug, Error)]
        pub enum TransparentVariantThroughMeta {
            #[error("a")]
            A,
            $(#[$m])*
            Io(std::io::Error),
            $(#[$m])*
            Named { inner: Layer },
        }

        #[derive(Debug, Error)]
        $(#[$m])*
        pub enum TransparentEnumThroughMeta {
            Layer(#[from] Layer),
        }
    };
}

transparent_roles!(#[error(transparent)]);

macro_rules! messages {
    ($s:literal, $tuple:literal, $variant:literal) => {
        #[derive(Debug, Error)]
        #[error($s)]
        pub struct Message {
            code: u32,
        }

        #[derive(Debug, Error)]
        #[error($tuple)]
        pub struct TupleMessage(u32, &'static str);

        #[derive(Debug, Error)]
        pub enum VariantMessage {
            #[error($variant)]
            Code { code: u32, name: &'static str },
            #[error($tuple)]
            Pair(u32, &'static str),
        }
    };
}

messages!("failed with {code}", "{0} {1:?}", "{name}: {code:>4}");

// Every kind of fragment at once: the lifetime of a borrowed field, the message and an explicit
// argument, and the attribute, visibility, name and type of the source field.
macro_rules! every_fragment {
    ($l:lifetime, $s:literal, $e:expr, $(#[$fm:meta])* $v:vis $f:ident: $t:ty) => {
        #[derive(Debug, Error)]
        #[error($s, extra = $e)]
        pub struct EveryFragment<$l> {
            name: &$l str,
            $(#[$fm])*
            $v $f: $t,
        }
    };
}

every_fragment!('a, "{name} {extra} {cause}", 2 * 3, #[source] pub cause: std::io::Error);

macro_rules! variant_roles {
    ($(#[$a:meta])*, $(#[$b:meta])*) => {
        #[derive(Debug, Error)]
        pub enum VariantRoles {
            #[error("from")]
            From($(#[$a])* std::io::Error),
            #[error("source")]
            Source {
                $(#[$b])*
                cause: Layer,
            },
        }
    };
}

variant_roles!(#[from], #[source]);

fn source_text(e: &dyn std::error::Error) -> Option<String> {
    e.source().map(ToString::to_string)
}

#[test]
fn roles_asked_for_by_fragments() {
    let e = SourceThroughMeta { cause: disk() };
    assert_eq!((e.to_string(), source_text(&e)), ("role".into(), Some("disk".into())));
    let e = FromThroughMeta::from(disk());
    assert_eq!((e.to_string(), source_text(&e)), ("role".into(), Some("disk".into())));
    let e = SourceByName { source: disk() };
    assert_eq!(source_text(&e), Some("disk".into()));
    let e = SourceByNameWithVis { source: disk() };
    assert_eq!(source_text(&e), Some("disk".into()));
    let e = OptionalSourceThroughMeta { cause: Some(disk()) };
    assert_eq!(source_text(&e), Some("disk".into()));
    let e = OptionalSourceThroughMeta { cause: None };
    assert_eq!(source_text(&e), None);
}

#[test]
fn transparent_through_fragments() {
    let e = TransparentThroughMeta(Layer);
    assert_eq!((e.to_string(), source_text(&e)), ("layer".into(), Some("root".into())));
    let e = TransparentFromThroughMeta::from(Layer);
    assert_eq!((e.to_string(), source_text(&e)), ("layer".into(), Some("root".into())));
    let e = TransparentVariantThroughMeta::A;
    assert_eq!((e.to_string(), source_text(&e)), ("a".into(), None));
    let e = TransparentVariantThroughMeta::Io(disk());
    assert_eq!(e.to_string(), "disk");
    let e = TransparentVariantThroughMeta::Named { inner: Layer };
    assert_eq!((e.to_string(), source_text(&e)), ("layer".into(), Some("root".into())));
    let e = TransparentEnumThroughMeta::from(Layer);
    assert_eq!((e.to_string(), source_text(&e)), ("layer".into(), Some("root".into())));
}

#[test]
fn messages_through_fragments() {
    assert_eq!(Message { code: 7 }.to_string(), "failed with 7");
    assert_eq!(TupleMessage(1, "two").to_string(), "1 \"two\"");
    let e = VariantMessage::Code { code: 7, name: "disk" };
    assert_eq!(e.to_string(), "disk:    7");
    assert_eq!(VariantMessage::Pair(3, "four").to_string(), "3 \"four\"");
    let e = EveryFragment {
        name: "read",
        cause: disk(),
    };
    assert_eq!((e.to_string(), source_text(&e)), ("read 6 disk".into(), Some("disk".into())));
}

#[test]
fn variant_roles_through_fragments() {
    let e = VariantRoles::from(disk());
    assert_eq!((e.to_string(), source_text(&e)), ("from".into(), Some("disk".into())));
    let e = VariantRoles::Source { cause: Layer };
    assert_eq!((e.to_string(), source_text(&e)), ("source".into(), Some("layer".into())));
}
