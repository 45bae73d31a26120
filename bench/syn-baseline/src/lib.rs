//! A minimal syn-based `#[derive(Error)]`: it parses the declaration as a `syn::DeriveInput`,
//! reads every `#[error(...)]` argument list (a string literal and the tokens after it, or the
//! keyword `transparent`), and emits `impl std::error::Error for X {}` plus a `Display` that
//! writes a constant. Any real syn-based derive does at least this much work.

use proc_macro::TokenStream;
use quote::quote;
use syn::parse::ParseStream;
use syn::{Attribute, Data, DeriveInput, Fields, Ident, LitStr};

#[proc_macro_derive(Error, attributes(backtrace, error, from, source))]
pub fn derive_error(input: TokenStream) -> TokenStream {
    let input = syn::parse_macro_input!(input as DeriveInput);
    match expand(&input) {
        Ok(tokens) => tokens.into(),
        Err(err) => err.to_compile_error().into(),
    }
}

fn expand(input: &DeriveInput) -> syn::Result<proc_macro2::TokenStream> {
    // Read the helper attributes of the type, its variants and its fields, as a derive must before
    // it can generate anything.
    let mut messages = 0usize;
    messages += read_attrs(&input.attrs)?;
    match &input.data {
        Data::Struct(data) => messages += read_fields(&data.fields)?,
        Data::Enum(data) => {
            for variant in &data.variants {
                messages += read_attrs(&variant.attrs)?;
                messages += read_fields(&variant.fields)?;
            }
        }
        Data::Union(data) => {
            for field in &data.fields.named {
                messages += read_attrs(&field.attrs)?;
            }
        }
    }

    let ident = &input.ident;
    let (impl_generics, ty_generics, where_clause) = input.generics.split_for_impl();
    let mut error_where = where_clause.cloned().unwrap_or_else(|| syn::WhereClause {
        where_token: Default::default(),
        predicates: Default::default(),
    });
    // `Error` needs `Debug`; the user's derived `Debug` may carry bounds of its own.
    error_where
        .predicates
        .push(syn::parse_quote!(#ident #ty_generics: ::core::fmt::Debug));
    let text = format!("{} ({} messages)", ident, messages);
    Ok(quote! {
        impl #impl_generics std::error::Error for #ident #ty_generics #error_where {}
        impl #impl_generics ::core::fmt::Display for #ident #ty_generics #where_clause {
            fn fmt(&self, __formatter: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {
                __formatter.write_str(#text)
            }
        }
    })
}

fn read_fields(fields: &Fields) -> syn::Result<usize> {
    let mut count = 0;
    for field in fields {
        count += read_attrs(&field.attrs)?;
    }
    Ok(count)
}

fn read_attrs(attrs: &[Attribute]) -> syn::Result<usize> {
    let mut count = 0;
    for attr in attrs {
        if attr.path.is_ident("error") {
            attr.parse_args_with(|input: ParseStream| {
                if input.peek(LitStr) {
                    let _format: LitStr = input.parse()?;
                    let _args: proc_macro2::TokenStream = input.parse()?;
                } else {
                    let keyword: Ident = input.parse()?;
                    if keyword != "transparent" {
                        return Err(syn::Error::new(keyword.span(), "expected string literal or `transparent`"));
                    }
                }
                Ok(())
            })?;
            count += 1;
        }
    }
    Ok(count)
}
