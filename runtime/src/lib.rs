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

    mod sealed {
        use core::fmt::Display;
        use core::panic::UnwindSafe;
        use std::error::Error;

        pub trait DynError<'a> {}
        impl<'a, T: Error + 'a> DynError<'a> for T {}
        impl<'a> DynError<'a> for dyn Error + 'a {}
        impl<'a> DynError<'a> for dyn Error + Send + 'a {}
        impl<'a> DynError<'a> for dyn Error + Send + Sync + 'a {}
        impl<'a> DynError<'a> for dyn Error + Send + Sync + UnwindSafe + 'a {}

        pub trait Displayable {}
        impl<T: Display + ?Sized> Displayable for T {}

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
    /// It returns the reference itself, which implements every formatting trait the field's
    /// type implements, so one binding serves placeholders of different traits.
    pub trait AsDisplay: sealed::Displayable {
        fn as_display(&self) -> &Self;
    }

    impl<T: Display + ?Sized> AsDisplay for T {
        #[inline]
        fn as_display(&self) -> &Self {
            self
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
