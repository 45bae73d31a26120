//! `#[derive(Error)]` for `std::error::Error`.
//!
//! ```
//! use snagwell::Error;
//! use std::fmt;
//!
//! #[derive(Debug, Error)]
//! pub struct Timeout;
//!
//! impl fmt::Display for Timeout {
//!     fn fmt(&self, f: &mut fmt::Formatter) -> fmt::Result {
//!         f.write_str("timed out")
//!     }
//! }
//!
//! let e: &dyn std::error::Error = &Timeout;
//! assert_eq!(e.to_string(), "timed out");
//! ```
//!
//! The derive's generated code reaches the helpers in [`__private`] through method calls only;
//! they are not meant to be used directly.

#![cfg_attr(error_generic_member_access, feature(error_generic_member_access))]

pub use snagwell_derive::Error;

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
    /// The impls sit on `&T` for displayable types and on `Path` and `PathBuf` themselves, so
    /// they cannot overlap even if the standard library gives paths `Display` one day. Method
    /// lookup on a binding `&Field` tries `Field` first, then `&Field`, then what the field
    /// dereferences to, so `PathBuf`, `&Path`, `Box<Path>` and `Cow<Path>` fields all reach a
    /// path impl, and every other field the `&T` impl at its first step.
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
